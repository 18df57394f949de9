# steps.sh -- sourced by the CI and test scripts. `step NAME command...` runs one step and says how
# long it took: its wall time and the processor time (user + system) its processes used, children
# included. `steps_report` prints every step's figures again, with the totals, at the end of a run.
# A step that fails ends the run with its exit status, after its figures are printed; with
# STEPS_KEEP_GOING=1 the later steps still run (to measure a whole run) and the run ends with the
# first failure's status.

_steps_log=""
_steps_status=0
_steps_cpu() {
  # `times` prints the shell's own and its children's user and system times; it is run with a
  # redirection (not in a pipe) so the figures are this shell's and not a subshell's.
  local out
  out=$(mktemp)
  times >"$out"
  python3 - "$out" <<'PY'
import re, sys
total = 0.0
for m, s in re.findall(r"(\d+)m([\d.]+)s", open(sys.argv[1]).read()):
    total += int(m) * 60 + float(s)
print(f"{total:.1f}")
PY
  rm -f "$out"
}

step() {
  local name=$1
  shift
  local wall0 cpu0 status=0
  wall0=$(date +%s.%N)
  cpu0=$(_steps_cpu)
  echo "== $name"
  "$@" || status=$?
  local line
  line=$(python3 -c "import sys; w=float(sys.argv[2])-float(sys.argv[1]); c=float(sys.argv[4])-float(sys.argv[3]); \
print(f'{w:8.0f} s wall {c:8.0f} s processor')" "$wall0" "$(date +%s.%N)" "$cpu0" "$(_steps_cpu)")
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
