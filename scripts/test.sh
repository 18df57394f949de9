#!/usr/bin/env bash
# test.sh -- builds everything with sanitizers and warnings as errors, then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DULMAR_SANITIZE=ON -DULMAR_WERROR=ON
cmake --build build-test -j "$jobs"
cd build-test
ctest --output-on-failure -j "$jobs"
