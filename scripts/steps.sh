# steps.sh -- sourced by the CI and test scripts. `step NAME command...` runs one step and says how
# long it took: its wall time and the processor time (user + system) its processes used, children
# included. `steps_report` prints every step's figures again, with the totals, at the end of a run.
# A step that fails ends the run with its exit status, after its figures are printed; with
# STEPS_KEEP_GOING=1 the later steps still run (to measure a whole run) and the run ends with the
# first failure's status.

_steps_log=""
_steps_status=0
_steps_times=$(mktemp)
trap 'rm -f "$_steps_times"' EXIT

# Seconds since the epoch and the processor seconds this shell's children have used so far.
# `times` must run in this shell itself (a command substitution's subshell has children of its
# own), so it writes to a file that awk reads.
_steps_now() {
  times >"$_steps_times"
  awk -v wall="$(date +%s.%N)" 'NR == 2 {
    total = 0
    for (i = 1; i <= NF; i++) { split($i, t, "m"); total += t[1] * 60 + t[2] }
    printf "%s %.1f\n", wall, total
  }' "$_steps_times"
}

step() {
  local name=$1
  shift
  local start status=0
  _steps_now >"$_steps_times.start"
  echo "== $name"
  "$@" || status=$?
  local line
  _steps_now >"$_steps_times.end"
  line=$(cat "$_steps_times.start" "$_steps_times.end" | awk 'NR == 1 { w = $1; c = $2 }
    NR == 2 { printf "%8.0f s wall %8.0f s processor", $1 - w, $2 - c }')
  rm -f "$_steps_times.start" "$_steps_times.end"
  echo "== $name: $line$([ $status -ne 0 ] && echo ", FAILED ($status)")"
  _steps_log+="$line  $name"$'\n'
  if [ $status -ne 0 ]; then
    [ $_steps_status -ne 0 ] || _steps_status=$status
    [ "${STEPS_KEEP_GOING:-0}" = 1 ] || { steps_report; exit $status; }
  fi
}

# Prints the figures and ends the run with the first failed step's status (0 when none failed).
steps_report() {
  [ -n "$_steps_log" ] || exit $_steps_status
  echo "== steps (wall, processor):"
  printf '%s' "$_steps_log"
  printf '%s' "$_steps_log" | awk '{w += $1; c += $4} END {printf "%8.0f s wall %8.0f s processor  in all\n", w, c}'
  exit $_steps_status
}
