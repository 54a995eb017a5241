#!/usr/bin/env bash
# Builds the Debian package from a finished build folder, looks at what it
# holds, unpacks it with dpkg -x into a scratch root and runs the programs from
# there, on the demo shop the package carries.
# usage: deb_package_check.sh CPACK BUILD_DIR WIZARD(ON|OFF)
set -uo pipefail
cpack=$1
build=$2
wizard=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {  # what expected actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL cpack made no package"
  exit 1
fi
deb=$(ls "$work"/out/*.deb)
check "package file name" "korvel-importer_1.0_$(dpkg --print-architecture).deb" "$(basename "$deb")"
check "package name" "korvel-importer" "$(dpkg-deb -f "$deb" Package)"
check "package version" "1.0" "$(dpkg-deb -f "$deb" Version)"
# The dependencies come from the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
check "depends on the C library" 1 "$(grep -c 'libc6 (>=' <<<"$depends")"
if [ "$wizard" = ON ]; then
  check "depends on Qt's widgets" 1 "$(grep -c 'libqt6widgets6' <<<"$depends")"
fi

dpkg -x "$deb" "$work/root"
root=$work/root
expected=(usr/bin/korvel-batch usr/bin/kvtable usr/share/man/man1/korvel-batch.1.gz
          usr/share/man/man1/kvtable.1.gz usr/share/doc/korvel-importer/copyright
          usr/share/doc/korvel-importer/README.Debian usr/share/doc/korvel-importer/README.md
          usr/share/korvel-importer/demo/make-shop.sh "usr/share/korvel-importer/demo/Price Lists/KVHOST.Cfg")
if [ "$wizard" = ON ]; then
  expected+=(usr/bin/korvel-importer usr/share/man/man1/korvel-importer.1.gz
             usr/share/applications/korvel-importer.desktop
             usr/share/icons/hicolor/scalable/apps/korvel-importer.svg)
fi
for file in "${expected[@]}"; do
  check "package holds $file" yes "$([ -f "$root/$file" ] && echo yes || echo no)"
done
# Nothing of the build or the tests is installed.
check "only the programs in usr/bin" "" \
  "$(ls "$root/usr/bin" | grep -v -x -e korvel-batch -e kvtable -e korvel-importer)"
check "no file outside usr" "usr" "$(ls "$root")"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  check "$(basename "$page") reads without warnings" "" "$(zcat "$page" | groff -man -ww -z 2>&1)"
done
if [ "$wizard" = ON ]; then
  desktop=$root/usr/share/applications/korvel-importer.desktop
  check "the desktop entry is valid" "" "$(desktop-file-validate "$desktop" 2>&1)"
  check "the desktop entry starts the wizard" "Exec=korvel-importer" "$(grep '^Exec=' "$desktop")"
fi

bin=$root/usr/bin
check "korvel-batch --version from the package" "korvel-batch 1.0" "$("$bin/korvel-batch" --version 2>&1)"
check "kvtable --version from the package" "kvtable 1.0" "$("$bin/kvtable" --version 2>&1)"

# The demo shop laid out and merged by the packaged programs alone.
shop=$work/shop
"$root/usr/share/korvel-importer/demo/make-shop.sh" "$bin/kvtable" "$shop" >/dev/null
import=(--file "$shop/products.txt" --header --decimal-separator .)
check "dry run on the demo shop" "added 4, updated 2, untouched 300" \
  "$("$bin/korvel-batch" --folder "$shop" "${import[@]}" --list 0 --dry-run 2>/dev/null)"
check "merge into the demo shop" "Process Finished" \
  "$("$bin/korvel-batch" --folder "$shop" "${import[@]}" --list 0 2>/dev/null)"
check "the merged price list checks" 0 "$("$bin/kvtable" check "$shop/Price Lists/Default/Korvtbl.Dbf" >/dev/null 2>&1; echo $?)"

# Without --folder the program folder is the executable's, which holds no shop.
"$bin/korvel-batch" "${import[@]}" --list 0 >"$work/out.txt" 2>"$work/err.txt"
check "no --folder: exit status" 1 $?
check "no --folder: the message" "No price list is configured: $bin/Price Lists/KVHOST.Cfg names none" \
  "$(cat "$work/err.txt")"
check "no --folder: nothing written beside the executable" "" \
  "$(ls "$bin" | grep -v -x -e korvel-batch -e kvtable -e korvel-importer)"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the package holds and runs the programs"
