#!/usr/bin/env python3
"""Keeps a tool's manual page in step with what the tool says of itself: every
option and command of its --help is an entry of the page, the page has no
entry for an option the tool lacks, its exit statuses are those of --help, and
its title line carries the version that --version prints.

usage: man_page_check.py PROGRAM PAGE
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def run(program, argument):
    done = subprocess.run([program, argument], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{program} {argument} exited with {done.returncode}")
    return done.stdout


def plain(troff):
    """The page's source with font changes and escapes made plain text."""
    text = re.sub(r"\\f[BIRP]", "", troff)
    return text.replace("\\-", "-").replace("\\(dq", '"').replace("\\(en", "-").replace("\\e", "\\")


def sections(page):
    """Each .SH section's lines, by section name."""
    found, name = {}, None
    for line in page.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            found[name] = []
        elif name is not None:
            found[name].append(line)
    return found


def entry_heads(lines):
    """The line after each .TP: the heads of a section's entries."""
    return [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.startswith(".TP")]


def help_exit_statuses(help_text):
    paragraph = help_text[help_text.index("Exit status:"):].split("\n\n")[0]
    return set(re.findall(r"(?:^|[:;,]\s*)(\d+)\s", paragraph))


def main(program, page_path):
    help_text = run(program, "--help")
    version = run(program, "--version").strip()
    with open(page_path, encoding="utf-8") as page_file:
        page = plain(page_file.read())
    name = program.rsplit("/", 1)[-1]
    by_section = sections(page)
    faults = []

    heads = [head for lines in by_section.values() for head in entry_heads(lines)]
    documented = {option for head in heads for option in OPTION.findall(head)}
    offered = set(OPTION.findall(help_text))
    faults += [f"option {option} has no entry in the page" for option in sorted(offered - documented)]
    faults += [f"the page has an entry for {option}, which --help does not list"
               for option in sorted(documented - offered)]

    commands = set(re.findall(rf"^\s*(?:usage:)?\s*{re.escape(name)} ([a-z][a-z-]*)", help_text, re.M))
    head_words = {word for head in heads for word in head.split()}
    faults += [f"command {command} has no entry in the page" for command in sorted(commands - head_words)]

    statuses = help_exit_statuses(help_text)
    page_statuses = {head.split()[-1] for head in entry_heads(by_section.get("EXIT STATUS", []))}
    if not statuses:
        faults.append("--help lists no exit status")
    if page_statuses != statuses:
        faults.append(f"exit statuses: --help has {sorted(statuses)}, the page {sorted(page_statuses)}")

    title = next((line for line in page.splitlines() if line.startswith(".TH ")), "")
    if f'"{version}"' not in title:
        faults.append(f"the title line {title!r} does not carry the version {version!r}")

    for fault in faults:
        print(f"{page_path}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
