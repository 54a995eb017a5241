#!/usr/bin/env bash
# korvel-batch from outside: the printed grid, the exit codes and what goes to standard error.
set -u
batch=$1
root=$2
kvtable=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; echo "--- expected"; printf '%s\n' "$2"; echo "--- actual"; printf '%s\n' "$3"
    failures=$((failures + 1))
  fi
}

# The demo shop's grid, cell by cell as the wizard fills it.
out=$("$batch" --folder "$root/demo" --file "$root/demo/products.txt" --header --decimal-separator . --grid)
check "demo exit code" 0 $?
check "demo rows" 6 "$(printf '%s\n' "$out" | wc -l)"
check "demo row 1" '0:HAM-01|0:Tools|0:Claw hammer|0:12.35|0:20.00|0:TRUE|0:2|0:Forged steel head\r\nFibreglass handle' \
  "$(printf '%s\n' "$out" | sed -n 1p | cut -f1-5,9,15,29 | tr '\t' '|')"
check "demo row 3 (automatic code, omitted)" '1:1|0:Garden|0:7.00' "$(printf '%s\n' "$out" | sed -n 3p | cut -f1,2,4 | tr '\t' '|')"
check "demo row 4 (refused values)" '1:Misc|2:0.00|2:1' "$(printf '%s\n' "$out" | sed -n 4p | cut -f2,4,15 | tr '\t' '|')"
check "demo row 2 (memo default)" '1:No description yet.\r\n' "$(printf '%s\n' "$out" | sed -n 2p | cut -f29)"

# The refused values of the demo, by file line (the header is line 1), with the grid beside them.
out=$("$batch" --folder "$root/demo" --file "$root/demo/products.txt" --header --decimal-separator . \
        --grid --report "$work/refused.txt")
check "report exit code" 0 $?
check "report" "$(printf 'Line\tField\tValue\tReason\r\n5\tBuy Price\tn/a\tnot a number\r\n5\tWeight\t0\tbelow 1\r\n7\tBuy Price\t-3\tbelow zero\r\n_')" \
  "$(cat "$work/refused.txt"; printf _)"
check "report leaves the grid as it was" 6 "$(printf '%s\n' "$out" | wc -l)"
"$batch" --folder "$root/demo" --file "$root/demo/products.txt" --header --report "$work/none/refused.txt" \
  >"$work/out" 2>"$work/err"
check "unwritable report exit code" 1 $?
check "unwritable report message" "Unable to write to $work/none/refused.txt" "$(cat "$work/err")"

# Decimal comma; a stored number outside the catalogue loads as a skip slot (which takes a column).
printf '[FieldsOrder]\r\nFields=3\r\nnum0=0\r\nnum1=99\r\nnum2=3\r\n' > "$work/KVWIZARD.Cfg"
printf 'A\tdropped\t1,5\nB\t\t2\n' > "$work/in.txt"
out=$("$batch" --folder "$work" --file "$work/in.txt" --decimal-separator , --grid 2>"$work/err")
check "comma separator" '0:A|0:1,50
0:B|0:2,00' "$(printf '%s\n' "$out" | cut -f1,4 | tr '\t' '|')"
check "nothing on standard error" "" "$(cat "$work/err")"

# Cells of every length a short copy treats on its own (1 to 3, 4 to 7, 8 to 16 bytes) and longer:
# control bytes other than tab, CR and LF are printed as they are and a backslash is doubled,
# wherever they fall in a cell: at its end, on either side of a 16-byte step, after an escape.
printf '[FieldsOrder]\r\nFields=2\r\nnum0=0\r\nnum1=28\r\n' > "$work/KVWIZARD.Cfg"
printf 'A\ta\nB\t\\b\nC\ta\001b\nD\tabc\\\nE\tabc\013def\nF\tabcdefg\\\nG\t0123456789abcde\\\nH\t0123456789abcde\013z\nI\t0123456789abcdef\014x\nJ\tback\\slash~~and\010\001end\\\n' \
  > "$work/in.txt"
out=$("$batch" --folder "$work" --file "$work/in.txt" --decimal-separator . --grid 2>"$work/err")
check "short and long cells with control bytes and backslashes" \
  "$(printf '0:a\n0:\\\\b\n0:a\001b\n0:abc\\\\\n0:abc\013def\n0:abcdefg\\\\\n0:0123456789abcde\\\\\n0:0123456789abcde\013z\n0:0123456789abcdef\014x\n0:back\\\\slash\\r\\nand\010\001end\\\\')" \
  "$(printf '%s\n' "$out" | cut -f29)"

# A failing import prints the rows read so far, then the error, and exits 1.
printf '[FieldsOrder]\r\nFields=2\r\nnum0=0\r\nnum1=4\r\n' > "$work/KVWIZARD.Cfg"
printf 'A\t5\nB\t1E39\nC\t6\n' > "$work/in.txt"
out=$("$batch" --folder "$work" --file "$work/in.txt" --decimal-separator . --grid 2>"$work/err")
check "overflow exit code" 1 $?
check "overflow rows" '0:A|0:5.00
0:B|0:' "$(printf '%s\n' "$out" | cut -f1,5 | tr '\t' '|')"
check "overflow message" "Floating point overflow" "$(cat "$work/err")"
# ... and its list of refused values covers those rows alone.
printf 'A\tx\nB\t1E39\nC\ty\n' > "$work/in.txt"
"$batch" --folder "$work" --file "$work/in.txt" --decimal-separator . --report "$work/refused.txt" 2>/dev/null
check "overflow report exit code" 1 $?
check "overflow report" "$(printf 'Line\tField\tValue\tReason\r\n1\tTax Rate\tx\tnot a number\r\n_')" \
  "$(cat "$work/refused.txt"; printf _)"

out=$("$batch" --folder "$work" --file "$work/missing.txt" --grid 2>"$work/err")
check "missing file exit code" 1 $?
check "missing file message" "File not found" "$(cat "$work/err")"

# A file that comes through a pipe or a device is read to its end like any other.
demo_grid=$("$batch" --folder "$root/demo" --file "$root/demo/products.txt" --header --decimal-separator . --grid)
check "file on standard input" "$demo_grid" \
  "$("$batch" --folder "$root/demo" --file /dev/stdin --header --decimal-separator . --grid < "$root/demo/products.txt")"
check "file through a pipe" "$demo_grid" \
  "$(cat "$root/demo/products.txt" | "$batch" --folder "$root/demo" --file /dev/stdin --header --decimal-separator . --grid)"
out=$("$batch" --folder "$work" --file /dev/null --grid 2>"$work/err")
check "/dev/null exit code" 1 $?
check "/dev/null holds no products" "The file holds no products: no line of it holds a value." "$(cat "$work/err")"
check "/dev/null prints no grid" "" "$out"

# A fifo is opened once, also when its header gives the field order.
mkfifo "$work/fifo"
for args in "" "--order-from-header"; do
  cat "$root/demo/products.txt" > "$work/fifo" &
  # shellcheck disable=SC2086
  out=$(timeout 60 "$batch" --folder "$root/demo" --file "$work/fifo" --header $args --decimal-separator . --grid)
  check "fifo $args exit code" 0 $?
  # shellcheck disable=SC2086
  check "fifo $args grid" "$("$batch" --folder "$root/demo" --file "$root/demo/products.txt" --header $args \
    --decimal-separator . --grid)" "$out"
  wait
done

# Lines without content are no products: skipped and counted, the refused
# values keeping their file lines. What a NUL leaves unread is said.
printf '[FieldsOrder]\r\nFields=2\r\nnum0=0\r\nnum1=4\r\n' > "$work/KVWIZARD.Cfg"
printf 'A\t5\n\n \t \nB\tx\r\n' > "$work/in.txt"
out=$("$batch" --folder "$work" --file "$work/in.txt" --decimal-separator . --grid --report "$work/refused.txt" \
        2>"$work/err")
check "blank lines exit code" 0 $?
check "blank lines make no rows" '0:A|0:5.00
0:B|2:0.00' "$(printf '%s\n' "$out" | cut -f1,5 | tr '\t' '|')"
check "blank lines said" "2 lines without content (empty, or only tabs and blanks) were skipped." "$(cat "$work/err")"
check "blank lines counted in the report" "$(printf 'Line\tField\tValue\tReason\r\n4\tTax Rate\tx\tnot a number\r\n_')" \
  "$(cat "$work/refused.txt"; printf _)"
printf 'A\t5\0junk\r\nB\t6\r\nC\t7\r\n' > "$work/in.txt"
out=$("$batch" --folder "$work" --file "$work/in.txt" --decimal-separator . --grid 2>"$work/err")
check "NUL in row 1 of 3 exit code" 0 $?
check "NUL in row 1 of 3 rows" 1 "$(printf '%s\n' "$out" | wc -l)"
check "NUL in row 1 of 3 said" \
  "A NUL byte on line 1 ends what is read of the file: the rest of line 1 and 2 lines after it were not read." \
  "$(cat "$work/err")"
printf 'A\t5\r\n\0\0\0\0' > "$work/in.txt"
"$batch" --folder "$work" --file "$work/in.txt" --decimal-separator . --grid >/dev/null 2>"$work/err"
check "NUL padding exit code" 0 $?
check "NUL padding says nothing" "" "$(cat "$work/err")"

# Names that cannot be opened say so as other refused files do.
ln -s "$work/loop" "$work/loop"
for name in "$work/loop" "$work/$(printf 'n%.0s' $(seq 300))"; do
  "$batch" --folder "$work" --file "$name" --grid >/dev/null 2>"$work/err"
  check "refused name exit code" 1 $?
  check "refused name message" "File access denied" "$(cat "$work/err")"
done

# A UTF-8 file, converted on request or when detected, gives the grid of its
# Windows-1252 twin; each character without a Windows-1252 form is reported.
printf '[FieldsOrder]\r\nFields=2\r\nnum0=0\r\nnum1=1\r\n' > "$work/KVWIZARD.Cfg"
printf '\xef\xbb\xbfA1\tCaf\xc3\xa9 \xe2\x82\xac\r\nA2\tT\xe4\xb8\xad \xf0\x9f\x98\x80\r\n' > "$work/utf8.txt"
printf 'A1\tCaf\xe9 \x80\r\nA2\tT? ?\r\n' > "$work/cp1252.txt"
twin=$("$batch" --folder "$work" --file "$work/cp1252.txt" --grid)
for encoding in utf-8 auto; do
  out=$("$batch" --folder "$work" --file "$work/utf8.txt" --encoding $encoding --grid 2>"$work/err")
  check "UTF-8 file with --encoding $encoding exit code" 0 $?
  check "UTF-8 file with --encoding $encoding" "$twin" "$out"
  check "replaced characters with --encoding $encoding" "Line 2, Category: U+4E2D $(printf '\xe4\xb8\xad') replaced by ?
Line 2, Category: U+1F600 $(printf '\xf0\x9f\x98\x80') replaced by ?" "$(cat "$work/err")"
done
out=$("$batch" --folder "$work" --file "$work/utf8.txt" --grid 2>"$work/err")
check "UTF-8 file read byte for byte by default" "0:$(printf '\xef\xbb\xbf')A1|0:Caf$(printf '\xc3\xa9 \xe2\x82\xac')" \
  "$(printf '%s\n' "$out" | sed -n 1p | cut -f1,2 | tr '\t' '|')"
check "nothing reported by default" "" "$(cat "$work/err")"
check "a Windows-1252 file with --encoding auto" "$twin" \
  "$("$batch" --folder "$work" --file "$work/cp1252.txt" --encoding auto --grid 2>&1)"
for encoding in utf-8 auto; do
  "$batch" --folder "$work" --file /dev/null --encoding $encoding --grid >/dev/null 2>"$work/err"
  check "/dev/null with --encoding $encoding exit code" 1 $?
  check "/dev/null with --encoding $encoding reports no products only" "The file holds no products: no line of it holds a value." "$(cat "$work/err")"
done

"$batch" --folder "$work" --file "" --grid >/dev/null 2>"$work/err"
check "no file message" "You Must First Select a File to Import" "$(cat "$work/err")"

"$batch" --file x >/dev/null 2>&1
check "usage exit code" 2 $?

# The field order from the header's names: Code, Category and Product are
# known names, Price is not; every other field takes its default.
out=$("$batch" --folder "$root/demo" --file "$root/demo/products.txt" --header --order-from-header \
        --decimal-separator . --grid | sed -n 2p | cut -f1-4,8 | tr '\t' '|')
check "order from header" '0:SAW-07|0:Tools|0:Panel saw, 20"|1:0.00|1:http://www.korvelweb.com/' "$out"

"$batch" --help >"$work/out" 2>"$work/err"
check "help exit code" 0 $?
check "help on standard output" "usage: korvel-batch --folder DIR --file PATH [--header [--order-from-header]]" \
  "$(head -1 "$work/out")$(cat "$work/err")"
check "--encoding in the help" 1 "$(grep -c -- '--encoding E ' "$work/out")"
check "version" "korvel-batch 1.0" "$("$batch" --version)"
for bad in "--list" "--undo-last" "--undo-last --list 0 --grid" "--order-from-header --grid --file a" "--diff --list 0 --file a" "--list x --file a" "--list 0 --replace 30 --file a" "--dry-run --file a" "--list 0 --replace 1, --file a" "--grid --file a --encoding latin1" "--grid --file a --encoding" "--progress --grid --file a" "--list 0 --dry-run --progress --file a"; do
  # shellcheck disable=SC2086
  "$batch" $bad >/dev/null 2>&1
  check "usage exit code of $bad" 2 $?
done

# The export into the demo shop: a dry run changes nothing, then the merge.
shop=$work/shop
bash "$root/demo/make-shop.sh" "$kvtable" "$shop"
list="$shop/Price Lists/Default"
snapshot() { (cd "$1" && for f in *; do [ -f "$f" ] || continue; printf "%s " "$f"; md5sum < "$f"; done); }
before=$(snapshot "$list")
export_args=(--folder "$shop" --file "$shop/products.txt" --header --decimal-separator .)
check "dry run" "added 4, updated 2, untouched 300" "$("$batch" "${export_args[@]}" --list 0 --dry-run)"
check "dry run changes nothing" "$before" "$(snapshot "$list")"
check "export" "Process Finished" "$("$batch" "${export_args[@]}" --list 0 --replace 2,3)"
check "merged price list is sound" 0 "$("$kvtable" check "$list/Korvtbl.Dbf" >/dev/null; echo $?)"
dump=$("$kvtable" dump "$list/Korvtbl.Dbf")
check "updated: only the replaced fields" 'HAM-01|Tools|Claw hammer|12.3500|1.2000|Stored description' \
  "$(printf '%s\n' "$dump" | grep -P '^1\t' | cut -f3-5,6,7,31 | tr '\t' '|')"
check "appended: every field" 'SAW-07|Tools|Panel saw, 20"|19.9900|1.2000|No description yet.\r\n' \
  "$(printf '%s\n' "$dump" | grep -P '\tSAW-07\t' | cut -f3-5,6,7,31 | tr '\t' '|')"
check "no import table left" "" "$(ls "$list" | grep -i '^kvt\.')"
# The rows numbered 1 and 2 are now products of the list, which the dry run counts.
check "second dry run" "added 0, updated 6 (2 by automatic codes), untouched 300" \
  "$("$batch" "${export_args[@]}" --list 0 --dry-run 2>/dev/null)"
diff=$("$batch" "${export_args[@]}" --list 0 --dry-run --diff 2>/dev/null)
check "dry run with the changes it would make" "added 0, updated 6 (2 by automatic codes), untouched 300
HAM-01	PDESC	Stored description	Forged steel head\\r\\nFibreglass handle
TAPE	PDESC		Metric and imperial\\r\\nBelt clip" "$(printf '%s\n' "$diff" | grep -E '^added|PDESC')"
check "the changes it lists" 20 "$(printf '%s\n' "$diff" | tail -n +2 | wc -l)"

# Undo: the last export put back, then the one before; then nothing is left to undo.
merged=$(snapshot "$list")
"$batch" "${export_args[@]}" --list 0 >/dev/null
check "undo" "Last export undone" "$("$batch" --folder "$shop" --undo-last --list 0)"
check "undo puts the files back" "$merged" "$(snapshot "$list")"
check "undo again" "Last export undone" "$("$batch" --folder "$shop" --undo-last --list 0)"
check "undone to before the first export" "$before" "$(snapshot "$list")"
"$batch" --folder "$shop" --undo-last --list 0 >/dev/null 2>"$work/err"
check "nothing left to undo exit code" 1 $?
check "nothing left to undo" "There is no export into $list to undo" "$(cat "$work/err")"
"$batch" "${export_args[@]}" --list 0 >/dev/null

# A program, an empty file and a header without lines export nothing: the price
# list stays as it was, the message is on standard error, the exit status 1.
before=$(snapshot "$list")
printf 'Code\tCategory\r\n' > "$work/header-only.txt"
for refused in "$batch|The file does not hold text: it looks like a program, a picture or an archive. Choose a tab-delimited text file." \
               "/dev/null|The file holds no products: no line of it holds a value." "$work/header-only.txt|The file holds no products: no line of it holds a value."; do
  out=$("$batch" --folder "$shop" --file "${refused%%|*}" --header --decimal-separator . --list 0 2>"$work/err")
  check "refused ${refused%%|*} exit code" 1 $?
  check "refused ${refused%%|*} prints nothing" "" "$out"
  check "refused ${refused%%|*} message" "${refused#*|}" "$(cat "$work/err")"
  check "refused ${refused%%|*} changes nothing" "$before" "$(snapshot "$list")"
done

# A failed export leaves the price list as it was, says why on standard error and exits 1.
before=$(snapshot "$list")
printf 'Code\tCategory\tProduct\tPrice\nBAD\tTools\tBroken\t12.5\n' > "$work/bad.txt"
out=$("$batch" --folder "$shop" --file "$work/bad.txt" --header --decimal-separator , --list 0 2>"$work/err")
check "failed export exit code" 1 $?
check "failed export prints nothing" "" "$out"
check "failed export message" "'0.00' is not a valid floating point value" "$(cat "$work/err")"
check "failed export changes nothing" "$before" "$(snapshot "$list")"
"$batch" "${export_args[@]}" --list 2 >/dev/null 2>"$work/err"
check "unconfigured list exit code" 1 $?
check "unconfigured list message" "No price list is configured at position 2: $shop/Price Lists/KVHOST.Cfg names 2" \
  "$(cat "$work/err")"

# Files without codes: each import numbers its rows from 1, so a second
# supplier's file would replace the first one's products. The tool warns, and
# --renumber-codes numbers the rows after the list's highest number code.
codes=$work/codes
bash "$root/demo/make-shop.sh" "$kvtable" "$codes" >/dev/null
codes_list="$codes/Price Lists/Default"
printf 'Code\tCategory\tProduct\n\tGarden\tRake\n\tGarden\tSpade\n' > "$work/first.txt"
printf 'Code\tCategory\tProduct\n\tPlants\tHose\n\tPlants\tPot\n' > "$work/second.txt"
codes_args=(--folder "$codes" --header --order-from-header --decimal-separator . --list 0)
out=$("$batch" "${codes_args[@]}" --file "$work/first.txt" 2>"$work/err")
check "first file without codes" "Process Finished" "$out"
check "first file: nothing to warn of" "" "$(cat "$work/err")"
out=$("$batch" "${codes_args[@]}" --file "$work/second.txt" --replace file --dry-run 2>"$work/err")
check "second file: the dry run counts the rows numbered over existing codes" \
  "added 0, updated 2 (2 by automatic codes), untouched 302" "$out"
check "second file: the warning" "korvel-batch: warning: 2 rows without a code, numbered by the import, would update \
existing products with the same codes; --renumber-codes numbers them from 3, after the highest code of the price list" \
  "$(cat "$work/err")"
out=$("$batch" "${codes_args[@]}" --file "$work/second.txt" --replace file --renumber-codes --grid 2>"$work/err")
check "renumbered" "1:3|1:4|Process Finished" "$(printf '%s\n' "$out" | cut -f1 | paste -sd'|')"
check "renumbered: nothing to warn of" "" "$(cat "$work/err")"
check "renumbered: the first file's products stay" "1|Rake 2|Spade 3|Hose 4|Pot" \
  "$("$kvtable" dump "$codes_list/Korvtbl.Dbf" | cut -f3,5 | grep -E '^[0-9]+'$'\t' | sort -n | tr '\t\n' '| ' | sed 's/ $//')"

# Fields the file does not supply replace existing values with their defaults
# when ticked (all are, by default): a warning, and --replace file to avoid it.
printf 'Code\tProduct\nHAM-01\tNew hammer\n' > "$work/names.txt"
normal_markup() { "$kvtable" dump "$codes_list/Korvtbl.Dbf" | grep -P '\tHAM-01\t' | cut -f5,8; }
markup_before=$(normal_markup)
out=$("$batch" "${codes_args[@]}" --file "$work/names.txt" --dry-run 2>"$work/err")
check "defaults over existing values: the warning" 1 \
  "$(grep -c '^korvel-batch: warning: 1 rows update existing products, whose values of fields the file does not supply would be replaced by the defaults: Category, Buy Price, .*; --replace file replaces only the file.s fields$' "$work/err")"
out=$("$batch" "${codes_args[@]}" --file "$work/names.txt" --replace file 2>"$work/err")
check "--replace file: nothing to warn of" "" "$(cat "$work/err")"
check "--replace file: only the file's fields change" "New hammer|$(printf '%s' "$markup_before" | cut -f2)" \
  "$(normal_markup | tr '\t' '|')"
"$batch" --file a --renumber-codes --grid >/dev/null 2>&1
check "--renumber-codes without --list" 2 $?

[ "$failures" -eq 0 ] && echo "korvel-batch checks passed"
exit "$failures"
