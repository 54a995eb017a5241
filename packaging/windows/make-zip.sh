#!/usr/bin/env bash
# Makes the Windows zip of the programs: the wizard, korvel-batch.exe and
# kvtable.exe, a demo shop beside them in a folder of its own (so that
# unpacking into a host's program folder never overwrites its settings or price
# lists), the licence texts of what is linked, and, since Qt is linked
# statically, what a user needs to relink the wizard with another Qt build.
# usage: packaging/windows/make-zip.sh BUILD QT_PREFIX QT_SOURCE KVTABLE OUT.zip
#   BUILD      the cross build folder that built korvel-importer.exe
#   QT_PREFIX  the static Qt it was linked against; QT_SOURCE its source folder
#   KVTABLE    a kvtable that runs here, to lay out the demo shop
set -euo pipefail
[ $# -eq 5 ] || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
build=$(cd "$1" && pwd)
qt=$(cd "$2" && pwd)
qt_source=$(cd "$3" && pwd)
kvtable=$4
out=$(realpath -m "$5")
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
strip=x86_64-w64-mingw32-strip

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top="$stage/Korvel Importer"
mkdir -p "$top/licences" "$top/relink"

for program in app/korvel-importer.exe tools/korvel-batch/korvel-batch.exe tools/kvtable/kvtable.exe; do
  $strip -o "$top/$(basename "$program")" "$build/$program"
done
"$project/demo/make-shop.sh" "$kvtable" "$top/Demo Shop" >/dev/null
cp "$here/Demo Shop.cmd" "$top/"
cp "$here/README.txt" "$here/THIRD-PARTY.txt" "$top/"

# Qt's licence and those of the libraries bundled into its static build.
cp "$qt_source/LICENSES/LGPL-3.0-only.txt" "$qt_source/LICENSES/GPL-3.0-only.txt" "$top/licences/"
third_party=$qt_source/src/3rdparty
cp "$third_party/zlib/LICENSE" "$top/licences/zlib.txt"
cp "$third_party/pcre2/LICENCE" "$top/licences/pcre2.txt"
cp "$third_party/freetype/LICENSE.txt" "$top/licences/freetype.txt"
cp "$third_party/freetype/docs/FTL.TXT" "$top/licences/freetype-FTL.txt"
cp "$third_party/harfbuzz-ng/COPYING" "$top/licences/harfbuzz.txt"
cp "$third_party/libpng/LICENSE" "$top/licences/libpng.txt"
cp "$third_party/libjpeg/LICENSE" "$top/licences/libjpeg.txt"
cp "$third_party/libjpeg/ijg-license.txt" "$top/licences/libjpeg-ijg.txt"
cp "$third_party/double-conversion/LICENSE" "$top/licences/double-conversion.txt"
cp "$third_party/md4c/LICENSE.md" "$top/licences/md4c.txt"
# The runtime of the cross compiler, linked statically into every program.
cp /usr/share/doc/mingw-w64-common/copyright "$top/licences/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$top/licences/gcc-runtime.txt"

# The relink kit: the wizard's own object code and the link line, with Qt's
# folder left as $QT, so that the program can be linked again with a modified Qt.
link_line=$(ninja -C "$build" -t commands app/korvel-importer.exe | tail -n 1)
link_line=${link_line#: && }
link_line=${link_line% && :}
relink=()
previous=""
for word in $link_line; do
  if [[ "$previous" == "-o" ]]; then
    relink+=("$(basename "$word")")
  elif [[ "$word" == -Wl,--out-implib,* ]]; then
    :  # no import library for a program
  elif [[ "$word" == "$qt"/* ]]; then
    relink+=("\"\$QT${word#"$qt"}\"")
  elif [[ "$word" != -* && -f "$build/$word" ]]; then
    cp "$build/$word" "$top/relink/"
    relink+=("$(basename "$word")")
  else
    relink+=("$word")
  fi
  previous=$word
done
{
  echo '#!/bin/sh'
  echo '# Links korvel-importer.exe again from the objects in this folder and the'
  echo '# static Qt in $QT (built as README.txt says); run it in this folder.'
  echo 'set -e'
  echo ': "${QT:?set QT to the folder of a static Qt 6 for x86_64-w64-mingw32}"'
  echo "${relink[*]}"
} >"$top/relink/relink.sh"
chmod +x "$top/relink/relink.sh"
cp "$qt/config.opt" "$top/relink/qt-configure-options.txt"

rm -f "$out"
(cd "$stage" && zip -qr -X "$out.partial" "Korvel Importer")
mv "$out.partial" "$out"
