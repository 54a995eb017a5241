#!/usr/bin/env bash
# Renders the wizard's pages on the demo shop into docs/*.png on Qt's offscreen
# platform (no display needed): start page, steps 1 to 3 after an import of
# the demo products, and both tabs of the default values dialog.
# usage: docs/render-pages.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps build gui
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build/run --target kvtable korvel-render-pages >/dev/null
shop=build/run/render-shop
demo/make-shop.sh build/run/tools/kvtable/kvtable "$shop"
QT_QPA_PLATFORM=offscreen build/run/app/korvel-render-pages --folder "$shop" --file "$root/$shop/products.txt" --out docs
