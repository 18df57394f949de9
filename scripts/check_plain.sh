#!/usr/bin/env bash
# check_plain.sh [folder] -- checks that every test file compiles on its own, as a plain CMake
# build compiles it. The test scripts build each test folder's test files as one translation unit
# (-DULMAR_TEST_UNITY=ON), where a file that misses an include still compiles when another file of
# its folder includes that header first; a plain build (one translation unit per file) then stops.
# This configures a build folder (build-plain, or FOLDER) without the joining, sanitizers and
# optimisation, warnings as errors, and runs each file of tests/ through its own compile command
# from the folder's compile_commands.json with -fsyntax-only: the compiler reads and checks the
# file as the plain build does, but writes no object and nothing is linked. The files go side by
# side, as many as the machine has processors (or JOBS). Any error or warning fails the check,
# naming the file and showing what the compiler said. A syntax-only run costs half of the
# compile and links nothing; what it leaves out are the warnings the compiler gives once it
# makes code (a function or variable of the file's own that nothing uses), and the scripts'
# builds give those just the same (a joined file keeps a namespace of its own) and fail on them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
step "packages" bash scripts/deps.sh build
jobs=${JOBS:-$(nproc)}
folder=${1:-build-plain}
step "plain configure" eval 'cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DULMAR_TEST_UNITY=OFF \
  -DULMAR_SANITIZE=OFF -DULMAR_TSAN=OFF -DULMAR_WERROR=ON -DULMAR_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null'

# The commands of the files below tests/, one a line, as the shell runs them: CMake writes each
# entry's command on a line of its own, ending in "-c FILE", with quotes and backslashes escaped.
commands=$folder/plain_commands.txt
source_folder=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$folder/CMakeCache.txt")
sed -n 's/^  "command": "\(.*\)",$/\1/p' "$folder/compile_commands.json" | grep -F -- " -c $source_folder/tests/" |
  sed 's/\\\(["\\]\)/\1/g' >"$commands" || true

# check_one COMMAND: runs one file's command in the build folder with -fsyntax-only; prints the file
# and the compiler's output when it says anything, and fails when the compiler fails.
check_one() {
  local output status=0
  output=$(cd "$CHECK_FOLDER" && eval "$1 -fsyntax-only" 2>&1) || status=$?
  if [ $status -ne 0 ] || [ -n "$output" ]; then
    echo "${1##* -c }: $([ $status -ne 0 ] && echo "does not compile on its own" || echo "compiler output")"
    echo "$output"
  fi
  return $status
}
export -f check_one
export CHECK_FOLDER=$folder

check_all() {
  local count
  count=$(wc -l <"$commands")
  if [ "$count" -eq 0 ]; then
    echo "no test file's command in $folder/compile_commands.json"
    return 1
  fi
  if xargs -d '\n' -n 1 -P "$jobs" bash -c 'check_one "$1"' _ <"$commands"; then
    echo "$count test files compile on their own"
  else
    echo "test files that do not compile on their own: see above"
    return 1
  fi
}
step "test files compiled one by one (-fsyntax-only)" check_all
steps_report
