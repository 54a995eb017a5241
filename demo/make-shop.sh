#!/usr/bin/env bash
# Lays out the demo shop as a program folder in DEST: the settings, the sample
# products file, "Price Lists" with two price lists of a few hundred products
# each (tables made and filled by kvtable), and the import table template "Db-d".
# usage: demo/make-shop.sh KVTABLE DEST    (DEST is emptied first)
set -euo pipefail
kvtable=$1
dest=$2
demo=$(cd "$(dirname "$0")" && pwd)

rm -rf "$dest"
mkdir -p "$dest/Price Lists/Default" "$dest/Price Lists/List 1" "$dest/Db-d"
cp "$demo/KVWIZARD.Cfg" "$demo/products.txt" "$dest/"
cp "$demo/Price Lists/KVHOST.Cfg" "$dest/Price Lists/"
"$kvtable" create-template "$dest/Db-d"

# Sample products: codes P0001.. in six categories, and the codes HAM-01 and
# TAPE that products.txt brings again, so that an import updates as well as adds.
sample_products() {  # count price_factor
  awk -v count="$1" -v factor="$2" 'BEGIN {
    split("Tools Garden Kitchen Paint Electrical Plumbing", category, " ")
    OFS = "\t"
    print "CODE", "CATEGORY", "PRODUCT", "BUYPRICE", "TAXRATE", "NORMALMU", "RESELLERMU", "NSPEC", "RSPEC",
          "NSHIP", "RSHIP", "USEBOTH", "WEIGHT", "QTYWEIGHT", "DISPTYPE", "PDESC"
    print "HAM-01", "Tools", "Hammer (old entry)", 11.5 * factor, 1.2, 3, 2, "F", "F", 6, 6, "F", 2, 1, 1, "Stored description"
    print "TAPE", "Tools", "Tape measure", 4.25 * factor, 1.2, 1.5, 1, "F", "F", 6, 6, "F", 1, 1, 1, ""
    for (i = 1; i <= count; ++i) {
      c = category[(i % 6) + 1]
      printf "P%04d\t%s\t%s item %d\t%.2f\t1.2\t%.2f\t%.2f\t%s\tF\t%d\t%d\tF\t%d\t1\t%d\t%s item %d\\r\\nsecond line\n",
             i, c, c, i, (i % 97 + 1) * 0.75 * factor, (i % 13) * 0.5, (i % 7) * 0.25, (i % 10 == 0 ? "T" : "F"),
             i % 7, i % 7, i % 20 + 1, i % 7, c, i
    }
  }'
}
for list in "Default:300:1" "List 1:200:0.8"; do
  IFS=: read -r folder count factor <<<"$list"
  "$kvtable" create-template "$dest/Price Lists/$folder" Korvtbl.Dbf
  sample_products "$count" "$factor" > "$dest/sample.txt"
  "$kvtable" load "$dest/Price Lists/$folder/Korvtbl.Dbf" "$dest/sample.txt" >/dev/null
done
rm "$dest/sample.txt"
