#!/usr/bin/env bash
# fuzz.sh [seconds] -- builds the fuzz targets with clang in build-fuzz/ (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), writes the RNC seed corpus with the packer and fuzzes RncUnpack for
# the given time (default 60 s), and beside it the network engine's receive path (net_fuzz, seeded
# with the golden messages). A find is written to build-fuzz/crashes/ and fails the run; keep it in
# tests/data/rnc_cases/ or tests/net/net_cases/ once mended, where a GoogleTest replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh fuzz
seconds=${1:-60}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz
corpus=build-fuzz/corpus/rnc
crashes=build-fuzz/crashes
mkdir -p "$corpus" "$crashes"
build-fuzz/rnc_seed "$corpus"
# The network engine's receive path runs beside the RNC target for the same time.
net_corpus=build-fuzz/corpus/net
mkdir -p "$net_corpus"
build-fuzz/net_seed "$net_corpus"
build-fuzz/net_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$crashes/net-" "$net_corpus" tests/net/net_cases &
net_pid=$!
build-fuzz/rnc_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" tests/data/rnc_cases
wait "$net_pid"
