#!/usr/bin/env bash
# test_release.sh -- builds the program and every test optimised, as players get it (Release, no
# sanitizers), then runs every test as test.sh does for the sanitized build (each program's
# shards side by side, the longest first), but each shard's tests in the order they are declared
# rather than test.sh's shuffled one (ULMAR_TEST_SEED=OFF, tests/CMakeLists.txt): so CI runs
# every program in two orders, and a test that leans on what an earlier one left behind (or
# leaves behind what a later one trips on) fails in one of them. The tests' own code is built
# without optimisation (tests/CMakeLists.txt): the game's libraries they check are optimised.
# The benchmarks are built here too, not run (they are run by hand): some of their warnings show
# only when the optimiser inlines the code (a free of what an operator new gave, an overlapping
# copy), so only this build holds them to the rule below.
# BUILD_TYPE picks another optimised build (RelWithDebInfo, MinSizeRel); the build folder is
# build-rel for Release, else build-<type in lower case>. Warnings are errors here as in test.sh's
# build: the optimiser's diagnostics (an overlapping copy, a write past a buffer) are the ones
# that point at memory faults, so the optimised build must hold none. The compiler cache is used
# when the machine has one.
# `test_release.sh build` builds and stops (CI builds beside its other steps, then runs the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
step "packages" bash scripts/deps.sh build
jobs=${JOBS:-$(nproc)}
type=${BUILD_TYPE:-Release}
if [ "$type" = Release ]; then
  folder=build-rel
else
  folder=build-$(echo "$type" | tr '[:upper:]' '[:lower:]')
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
step "$type build" eval 'cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DULMAR_BENCH=ON -DULMAR_TEST_UNITY=ON -DULMAR_WERROR=ON \
  -DULMAR_TEST_SEED=OFF "${launcher[@]}" >/dev/null && cmake --build "$folder" -j "$jobs"'
[ "${1:-}" = build ] && steps_report
# The include-rule checks read the sources, not what was built: test.sh's run covers them.
# The optimised programs mostly wait on frames, timers and the network (on 2 processors the tests
# used a third of their time), so twice as many tests run side by side as there are processors
# (TEST_JOBS sets another number); the longest start first, as in test.sh.
test_jobs=${TEST_JOBS:-$((jobs * 2))}
step "$type tests" eval '(cd "$folder" && ctest --output-on-failure -j "$test_jobs" -E "^include_rules")'
steps_report
