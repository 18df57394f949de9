#!/usr/bin/env bash
# test.sh -- builds everything with sanitizers and warnings as errors, then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DULMAR_SANITIZE=ON -DULMAR_WERROR=ON
cmake --build build-test -j "$jobs"
cd build-test
ctest --output-on-failure -j "$jobs"

# The threaded streaming tests again under ThreadSanitizer, in a build of the data tests only.
cd ..
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DULMAR_TSAN=ON -DULMAR_SANITIZE=OFF \
  -DULMAR_WERROR=ON -DULMAR_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target test_data
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/test_data --gtest_filter='StreamingThreads.*'
