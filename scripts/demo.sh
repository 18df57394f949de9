#!/usr/bin/env bash
# demo.sh -- builds the program (Release), writes the sample data if it is missing, runs the
# English edition headless for a fixed number of frames in a fresh copy of the sample data, and
# prints where its log and frames are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
root=$(pwd)
frames=${DEMO_FRAMES:-300}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DULMAR_TESTS=OFF -DULMAR_BENCH=OFF
cmake --build build -j "$(nproc)"

sample=build/sample
# Written when missing, and again when the writer has changed since it was written.
if [ ! -f "$sample/data/Ombrivale.lss" ] || [ build/tools/datagen/ulmar2-mkdata -nt "$sample/data/Ombrivale.lss" ]; then
  rm -rf "$sample"
  build/tools/datagen/ulmar2-mkdata "$sample"
fi

# A fresh copy, so every run starts from the same files (the program writes its settings back).
run=build/demo-run
rm -rf "$run"
cp -R "$sample" "$run"
mkdir -p "$run/frames"

# The crash report lands beside the program.
rm -f build/src/app/errorlog.txt
status=0
(
  cd "$run"
  ULMAR2_FRAMES=$frames VIDEO_SOFT_DIR="$root/$run/frames" \
    "$root/build/src/app/ulmar2" -SkipConfig >ulmar2.log 2>&1
) || status=$?

echo "ran ulmar2 -SkipConfig for $frames frames in $root/$run (exit code $status)"
echo "log: $root/$run/ulmar2.log"
pngs=$(find "$run/frames" -name '*.png' | wc -l)
echo "frames: $pngs PNG files in $root/$run/frames (every ${VIDEO_SOFT_EVERY:-10}th frame, from Video_Soft)"
if [ -f build/src/app/errorlog.txt ]; then
  cp build/src/app/errorlog.txt "$run/errorlog.txt"
  echo "crash report: $root/$run/errorlog.txt"
fi
exit "$status"
