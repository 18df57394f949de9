#!/usr/bin/env bash
# fuzz.sh [seconds] [target...] -- builds every fuzz target with clang in build-fuzz/ (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer), writes their seed corpora with the datagen
# writers, and runs each named target (default: all of fuzz/targets.txt) for the given time
# (default 60 s), as many side by side as the machine has cores (or JOBS), each in an empty
# working folder of its own. A find is written to build-fuzz/crashes/<target>/ and fails the run;
# once mended in the reader, keep it in the target's cases folder (fuzz/targets.txt), where a
# GoogleTest replays it and this script feeds it to the fuzzer too. `fuzz.sh build` builds the
# targets and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
# The targets link the game, so they need the build's packages (SDL2 among them) besides clang.
bash scripts/deps.sh all
seconds=${1:-60}
shift || true

declare -A folder maxlen
order=()
while read -r name dir len _layer; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  folder[$name]=$dir
  maxlen[$name]=$len
  order+=("$name")
done < fuzz/targets.txt
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${order[@]}")
for t in "${targets[@]}"; do
  [ -n "${folder[$t]:-}" ] || { echo "unknown fuzz target: $t (see fuzz/targets.txt)"; exit 2; }
done

jobs=${JOBS:-$(nproc)}
if ! cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ >/dev/null ||
   ! cmake --build build-fuzz -j "$jobs"; then
  echo "fuzz targets did not build"
  exit 1
fi
[ "$seconds" = build ] && exit 0
corpus=$(pwd)/build-fuzz/corpus   # absolute: a target may change its working directory
crashes=$(pwd)/build-fuzz/crashes
build-fuzz/fuzz_seed "$corpus" >/dev/null
for t in "${targets[@]}"; do
  seed=build-fuzz/${t%_fuzz}_seed
  if [ -x "$seed" ]; then
    mkdir -p "$corpus/$t"
    "$seed" "$corpus/$t" >/dev/null
  fi
done

cases_of() { echo "tests/${folder[$1]}"; }

# Each target runs in a working folder of its own, made empty for the run: the files one writes
# where it runs (the settings file the demo start reads and writes back, say) are never read by
# another running beside it, nor by the next run. Memory-backed where the host has it, as the
# targets' scratch files are.
work=/dev/shm
[ -d "$work" ] && [ -w "$work" ] || work=$(pwd)/build-fuzz
work=$work/ulmar-fuzz-work-$$
trap 'rm -rf "$work"' EXIT

run_one() {
  local t=$1
  local cases
  cases=$(cases_of "$t")
  mkdir -p "$corpus/$t" "$crashes/$t"
  local dirs=("$corpus/$t")
  [ -d "$cases" ] && dirs+=("$(pwd)/$cases")
  local here
  here=$(pwd)
  rm -rf "${work:?}/$t"
  mkdir -p "$work/$t"
  if (cd "$work/$t" && "$here/build-fuzz/$t" -max_total_time="$seconds" -max_len="${maxlen[$t]}" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/$t/" "${dirs[@]}") \
      >"build-fuzz/$t.log" 2>&1; then
    echo "$t: $(grep -E '^stat::number_of_executed_units' "build-fuzz/$t.log" | awk '{print $2}') runs," \
      "$(grep -oE 'cov: [0-9]+' "build-fuzz/$t.log" | tail -1) edges, no find"
  else
    echo "$t: FOUND a fault, see build-fuzz/$t.log and $crashes/$t/"
    tail -40 "build-fuzz/$t.log"
    return 1
  fi
}

# Each run leaves its verdict in a file of its own; the verdicts are read once every run has
# ended. (A run's exit status is not taken from `wait PID`: a run that ended while the slot loop
# was waiting may no longer be known to the shell by its PID, and that is no find.)
verdicts=$(pwd)/build-fuzz/verdicts
rm -rf "$verdicts"
mkdir -p "$verdicts"
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  ( if run_one "$t"; then echo found-nothing >"$verdicts/$t"; else echo found >"$verdicts/$t"; fi ) &
done
wait
status=0
for t in "${targets[@]}"; do
  case "$(cat "$verdicts/$t" 2>/dev/null || true)" in
    found-nothing) ;;
    found) status=1 ;;
    *) echo "$t: the run ended without a verdict"; status=1 ;;
  esac
done
exit $status
