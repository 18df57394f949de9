#!/usr/bin/env bash
# test.sh -- builds everything with sanitizers and warnings as errors, then runs every test: each
# test program as a few shards side by side, each shard one process running its share in a
# shuffled order (the fixed seed of tests/CMakeLists.txt, which also says which tests run in a
# process of their own; test_release.sh runs them again in the order they are declared). Then the
# suites whose code shares state across threads run again under ThreadSanitizer. Each step says
# how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
step "packages" bash scripts/deps.sh build
jobs=${JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The sanitized build links with gold where the machine has it: the same programs in half the
# processor time of the default linker, for some 40 programs of 50 to 200 MB. (The ThreadSanitizer
# build keeps the default linker: the unreached check reads what its --gc-sections kept.)
linker=()
if command -v ld.gold >/dev/null; then
  linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=gold
          -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=gold)
fi
step "sanitized build" eval 'cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DULMAR_SANITIZE=ON \
  -DULMAR_WERROR=ON -DULMAR_TEST_UNITY=ON "${launcher[@]}" "${linker[@]}" >/dev/null &&
  cmake --build build-test -j "$jobs"'
# CTest starts the longest tests first (tests/CMakeLists.txt gives their costs until a run has
# measured them), so that no long test starts last and keeps the others' processors waiting.
step "sanitized tests" eval '(cd build-test && ctest --output-on-failure -j "$jobs")'

# The suites whose code shares state across threads run again under ThreadSanitizer: queues and
# locks (base), streaming (data), pads and rumble, the game thread and frame loop (game), the
# start-up shell, launcher requests and sound timer (shell), the host layer (platform), and the
# sound channels, whose one lock the engine's thread and the console share (audio), and the
# network engine's object snapshot, which the Game Manager's threads read (net), the Game
# Manager's heartbeat and query threads (multiplayer), and the software driver's drawing
# threads, which draw ended frames while the program builds the next (drivers). Longest first.
threaded=(net game shell multiplayer drivers audio base data pads platform)
targets=(Video_Null Video_Soft)
for suite in "${threaded[@]}"; do targets+=("test_$suite"); done
# The build puts every routine in a section of its own and links with --gc-sections, so that
# scripts/check_unreached.sh (CI runs it next) can build the programs here and read them, rather
# than build the whole game once more for that check alone.
sections="-ffunction-sections -fdata-sections"
gc="-Wl,--gc-sections"
step "ThreadSanitizer build" eval 'cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DULMAR_TSAN=ON \
  -DULMAR_SANITIZE=OFF -DULMAR_WERROR=ON -DULMAR_BENCH=OFF -DULMAR_TEST_UNITY=ON -DCMAKE_CXX_FLAGS="$sections" \
  -DCMAKE_EXE_LINKER_FLAGS="$gc" -DCMAKE_MODULE_LINKER_FLAGS="$gc" -DCMAKE_SHARED_LINKER_FLAGS="$gc" \
  "${launcher[@]}" >/dev/null && cmake --build build-tsan -j "$jobs" --target "${targets[@]}"'

# Each suite runs in its build folder, as under CTest: the program's own files (FPS.TXT, the
# connect log) land there and not in the checkout. The longest suites run as a few GoogleTest
# shards (tsan_shards), so that no one suite keeps a single processor busy after the others end;
# the runs go side by side, the longest first, each with its output kept apart and shown when it
# fails; each leaves its verdict in a file of its own, read once all have ended (a background
# job's status is not taken from `wait PID`, which may no longer know a job that ended while the
# slot loop was waiting).
declare -A tsan_shards=([net]=4 [game]=4 [shell]=3 [multiplayer]=2 [drivers]=2 [audio]=2)
tsan_runs=()
for suite in "${threaded[@]}"; do
  total=${tsan_shards[$suite]:-1}
  for ((index = 0; index < total; index++)); do tsan_runs+=("$suite $index $total"); done
done
tsan_run() {
  local suite=$1 index=$2 total=$3
  local name=test_$suite.$index-of-$total
  local log=build-tsan/tests/$name.tsan.log
  if (cd build-tsan/tests && GTEST_TOTAL_SHARDS=$total GTEST_SHARD_INDEX=$index TSAN_OPTIONS="halt_on_error=1" \
      ./test_$suite --gtest_brief=1) >"$log" 2>&1; then
    echo "ThreadSanitizer: test_$suite shard $((index + 1)) of $total passed"
    echo passed >"build-tsan/tests/$name.verdict"
  else
    echo "ThreadSanitizer: test_$suite shard $((index + 1)) of $total FAILED"
    tail -100 "$log"
  fi
}
tsan_all() {
  local failed=0 run suite index total
  rm -f build-tsan/tests/*.verdict
  for run in "${tsan_runs[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
    tsan_run $run &
  done
  wait
  for run in "${tsan_runs[@]}"; do
    read -r suite index total <<<"$run"
    [ "$(cat "build-tsan/tests/test_$suite.$index-of-$total.verdict" 2>/dev/null)" = passed ] || failed=1
  done
  return $failed
}
step "ThreadSanitizer tests" tsan_all
steps_report
