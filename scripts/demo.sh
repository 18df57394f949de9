#!/usr/bin/env bash
# demo.sh -- builds the program, writes the sample data if it is missing, and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DULMAR_TESTS=OFF -DULMAR_BENCH=OFF
cmake --build build -j "$(nproc)"
sample=build/sample
if [ ! -f "$sample/data/Ombrivale.lss" ]; then
  build/tools/datagen/ulmar2-mkdata "$sample"
fi
cd "$sample"
../src/app/ulmar2 "$@"
echo "sample data and logs: $(pwd)"
