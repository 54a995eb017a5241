# Sourced by the benchmarks that work on the whole job of a shop.
# make_whole_job_shop SHOP FILE LINES RECORDS MAKE_IMPORT_FILE KVTABLE: a shop
# in SHOP with one price list "Bench" of RECORDS records and the import file
# FILE of LINES generated lines; codes P1.. for the first half of the file's
# codes, Q1.. for the rest, so that about half the file updates and half adds.
# Leaves the price list's loading text beside FILE as pricelist.txt.
make_whole_job_shop() {
  local shop=$1 file=$2 lines=$3 records=$4 make_import_file=$5 kvtable=$6
  local text
  text="$(dirname "$file")/pricelist.txt"
  mkdir -p "$shop/Price Lists/Default" "$shop/Db-d"
  "$make_import_file" "$lines" "$file" "$shop"
  printf '[Korvels]\r\nList0=Bench\r\n' > "$shop/Price Lists/KVHOST.Cfg"
  "$kvtable" create-template "$shop/Db-d"
  local columns="CODE CATEGORY PRODUCT BUYPRICE TAXRATE NORMALMU RESELLERMU URLADDRESS NSPEC RSPEC NSHIP RSHIP THUMBNAIL
                 USEBOTH WEIGHT QTYWEIGHT PNAME1 NL1 POPT1 PNAME2 NL2 POPT2 PNAME3 NL3 POPT3 PNAME4 NL4 POPT4 PDESC DISPTYPE"
  awk -v records="$records" -v shared=$((lines / 2)) -v columns="$columns" 'BEGIN {
    OFS = "\t"; n = split(columns, name, " "); header = name[1]
    for (i = 2; i <= n; ++i) header = header OFS name[i]
    print header
    for (i = 1; i <= records; ++i) {
      code = i <= shared ? "P" i : "Q" i
      print code, "stored category", "stored product " i, i % 1000 ".25", "1.175", "1.5", "0.5",
            "http://shop.example/" i, "F", "T", i % 7, i % 7, "img" i ".jpg", "F", i % 50, 1,
            "size", "T", "S\\r\\nM\\r\\nL", "", "F", "", "", "F", "", "", "F", "", "stored description of " i, i % 7
    }
  }' > "$text"
  "$kvtable" create-template "$shop/Price Lists/Default" Korvtbl.Dbf
  "$kvtable" load "$shop/Price Lists/Default/Korvtbl.Dbf" "$text" >/dev/null
}
