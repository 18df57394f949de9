#!/usr/bin/env bash
# test.sh -- builds everything with sanitizers and warnings as errors, then runs every test, in a
# random order (each test runs alone in its own process).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
jobs=${JOBS:-$(nproc)}
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DULMAR_SANITIZE=ON -DULMAR_WERROR=ON
cmake --build build-test -j "$jobs"
cd build-test
ctest --output-on-failure --schedule-random -j "$jobs"

# The suites whose code shares state across threads run again under ThreadSanitizer: queues and
# locks (base), streaming (data), pads and rumble, the game thread and frame loop (game), the
# start-up shell, launcher requests and sound timer (shell), the host layer (platform), and the
# sound channels, whose one lock the engine's thread and the console share (audio), and the
# network engine's object snapshot, which the Game Manager's threads read (net), the Game
# Manager's heartbeat and query threads (multiplayer), and the software driver's drawing
# threads, which draw ended frames while the program builds the next (drivers).
cd ..
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DULMAR_TSAN=ON -DULMAR_SANITIZE=OFF \
  -DULMAR_WERROR=ON -DULMAR_BENCH=OFF
threaded=(base data pads game shell platform audio net multiplayer drivers)
targets=(Video_Null Video_Soft)
for suite in "${threaded[@]}"; do targets+=("test_$suite"); done
cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
# Each suite runs in its build folder, as under CTest: the program's own files (FPS.TXT, the
# connect log) land there and not in the checkout.
for suite in "${threaded[@]}"; do
  echo "ThreadSanitizer: test_$suite"
  (cd build-tsan/tests && TSAN_OPTIONS="halt_on_error=1" ./test_$suite --gtest_brief=1)
done
