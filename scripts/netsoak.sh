#!/usr/bin/env bash
# netsoak.sh -- the game server under heavy datagram impairment with sixteen scripted players (2 to
# 32) for a minute: every numbered event message, chat line, taunt and kill reaches every other
# player exactly once, and the server's log stays small.
#   bash scripts/netsoak.sh [BUILD_DIR] [SECONDS] [PLAYERS]
# BUILD_DIR holds servers/ulmar2-server and servers/ulmar2-netpeer (default build-test). Runs in a
# network namespace of its own when it can make one. Ends with 0 when everything held, else 1.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
seconds=${2:-60}
players=${3:-16}
# The server takes at most 32 players, and each peer counts what the others send by its number.
if ! [[ "$players" =~ ^[0-9]+$ ]] || [ "$players" -lt 2 ] || [ "$players" -gt 32 ]; then
  echo "netsoak: PLAYERS must be 2..32 (got $players)" >&2
  exit 2
fi
if [ -z "${NETSOAK_INSIDE:-}" ] && unshare -n true 2>/dev/null; then
  exec env NETSOAK_INSIDE=1 unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$build" "$seconds" "$players"
fi
if [ -n "${NETSOAK_INSIDE:-}" ]; then
  port=12800
else
  port=$((20000 + 2 * ($$ % 10000)))
fi
server_program=$build/servers/ulmar2-server
peer_program=$build/servers/ulmar2-netpeer
for program in "$server_program" "$peer_program"; do
  if [ ! -x "$program" ]; then
    echo "netsoak: $program is missing (build it first)" >&2
    exit 1
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/netsoak.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ULMAR2_BIND_ADDRESS=127.0.0.1

"$server_program" --bind 127.0.0.1 --port "$port" --max-players "$players" --loss 20 --reorder 10 --dup 5 --corrupt 2 --delay 30 \
  --jitter 20 --seed 3 --log "$work/server.log" --quit-after $((seconds + 120)) >"$work/server.out" 2>&1 &
server=$!
for _ in $(seq 300); do
  grep -q "game server on" "$work/server.log" 2>/dev/null && break
  sleep 0.1
done

# Each player: moves, then five rounds of a chat line, a taunt and a death by the next player's
# hand, each of its own text, and leaves once the minute is over. A script's times count from its
# player's start: the first round waits 12 s and the last ends 12 s before the end, so every
# player hears every round even when the sixteen starts (sanitized programs on a busy machine)
# spread over several seconds.
rounds=5
for n in $(seq 0 $((players - 1))); do
  {
    echo "0.5 move $((1 + n % 3)) $((2 - n % 4))"
    for k in $(seq 0 $((rounds - 1))); do
      t=$((12 + k * (seconds - 25) / rounds + n % 5))
      echo "$t chat line $k of peer$n"
      echo "$((t + 2)) taunt $((k + 1))"
      echo "$((t + 4)) die killer peer$(((n + 1) % players)) cause $((k + 1))"
    done
    echo "$seconds leave"
  } >"$work/peer$n.script"
done
pids=()
for n in $(seq 0 $((players - 1))); do
  # Each player carries its own number in its numbered messages, which the others count by.
  "$peer_program" --server 127.0.0.1:"$port" --name "peer$n" --number $((n + 1)) --script "$work/peer$n.script" \
    >"$work/peer$n.out" 2>&1 &
  pids+=($!)
done
status=0
for n in $(seq 0 $((players - 1))); do
  if ! wait "${pids[$n]}"; then
    echo "netsoak: peer$n did not end well:" >&2
    tail -5 "$work/peer$n.out" >&2
    status=1
  fi
done
kill -TERM "$server" 2>/dev/null
wait "$server"

once=0; twice=0; missing=0; senders=0; heard_bad=0
for n in $(seq 0 $((players - 1))); do
  out=$work/peer$n.out
  while read -r d m; do
    senders=$((senders + 1)); twice=$((twice + d)); missing=$((missing + m))
  done < <(sed -n 's/.* event messages from player [0-9]*, \([0-9]*\) more than once, numbers [0-9]* to [0-9]*, \([0-9]*\) missing$/\1 \2/p' "$out")
  once=$((once + $(sed -n 's/.*: \([0-9]*\) event messages from player .*/\1/p' "$out" | awk '{ s += $1 } END { print s + 0 }')))
  # A player number carried by two players, a player whose events it could not follow, or an
  # event message that does not read (damage that reached the player) would make the counts below
  # say less than they seem to.
  if grep -E "was carried by|cannot follow|heard refused" "$out" >&2; then
    heard_bad=$((heard_bad + 1))
  fi
  # Every other player's chat lines, taunts and kills, each once.
  for kind in chat taunt kill; do
    all=$(grep -c "heard $kind peer" "$out")
    unique=$(grep "heard $kind peer" "$out" | sort -u | wc -l)
    want=$(((players - 1) * rounds))
    if [ "$all" -ne "$want" ] || [ "$unique" -ne "$want" ]; then
      echo "netsoak: peer$n heard $all $kind lines ($unique different), wants $want" >&2
      heard_bad=$((heard_bad + 1))
    fi
  done
done
# What the repair of the players' datagram links did: a gap given up lost what its message said.
sed -n 's/.*datagrams received: \([0-9]*\) gaps filled late, \([0-9]*\) given up, .*/\1 \2/p' "$work"/peer*.out |
  awk '{ late += $1; given += $2; n++ } END { if (n) printf "netsoak: %d players by datagram: %d gaps filled late, %d given up\n", n, late, given }'
log_bytes=$(stat -c %s "$work/server.log")
echo "netsoak: $players players, $seconds s: $once numbered event messages received, $twice more than once," \
  "$missing missing, from $senders sender pairs (of $((players * (players - 1)))); server log $log_bytes bytes"
grep -E "game server stopped" "$work/server.log" | tail -1
if [ -n "${NETSOAK_INSIDE:-}" ]; then
  # In a namespace of its own the kernel's datagram counters are this run's alone.
  awk '/^Udp:/ { if (!seen) { seen = 1; split($0, names); next } split($0, values)
                 for (i = 2; i <= NF; i++) if (names[i] == "RcvbufErrors" || names[i] == "InErrors") printf "%s %s ", names[i], values[i] }
       END { print "" }' /proc/net/snmp | sed 's/^/netsoak: kernel datagram counters: /'
fi
[ "$twice" -eq 0 ] && [ "$missing" -eq 0 ] && [ "$heard_bad" -eq 0 ] || status=1
[ "$senders" -eq $((players * (players - 1))) ] || status=1
# The lines the players' datagrams cause are bounded by kind and address: the log stays small.
[ "$log_bytes" -lt $((1024 * 1024)) ] || { echo "netsoak: the server's log is too big" >&2; status=1; }
if [ "$status" -ne 0 ] && [ -n "${NETSOAK_KEEP:-}" ]; then
  cp -r "$work" "$NETSOAK_KEEP"
fi
exit "$status"
