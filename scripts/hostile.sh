#!/usr/bin/env bash
# hostile.sh -- hostile traffic against the game server and a hosting program on loopback, in a
# network namespace of its own, bounded in count and time:
#   1. ulmar2-server with scripted players (ulmar2-netpeer) while scripts/hostile.py sends
#      datagrams that claim to come from the clients and from the server (random, flipped,
#      doubled, stale, from strangers) and holds 2,000 TCP connections on its port;
#   2. a hosting program (ulmar2 -Net -Server, MaxPlayers 4) under the same attacks, joined by
#      scripted players on its server port: two get in, the third asks the Game Manager for the
#      last place, a direct join from another address is told the game is full, the third gets
#      in, and two more are told the game is full;
#   3. ulmar2-server with its Game Manager (MaxPlayers 4): ping connections held from one address
#      and from 64, 40 clients in turn churning 500 objects each, a forged request for the last
#      place, status floods from 200 addresses with a victim's address between them; players join
#      beside the ping connections and after the churn, a direct join is told the game is full while
#      the place is held and one gets in once the hold ran out.
# Checks: all stay up and end cleanly, the honest players joined and heard every chat line,
# taunt, kill and numbered event exactly once, ping connections held at most their share and went
# in time, the replies to one address and in all stayed within their bounds, memory stayed flat
# and the logs small.
#   bash scripts/hostile.sh [BUILD_DIR] [SECONDS]
# BUILD_DIR holds servers/ and src/app/ (default build-test); SECONDS the attack (default 40);
# HOSTILE_PLAYERS the scripted players of the standalone server (default 4).
# Needs root in a namespace of its own (raw sockets). Ends with 0 when everything held, else 1.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-test}
seconds=${2:-40}
case $build in /*) ;; *) build=$root/$build ;; esac
if [ -z "${HOSTILE_INSIDE:-}" ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "hostile: needs a network namespace of its own (run as root)" >&2
    exit 1
  fi
  exec env HOSTILE_INSIDE=1 unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$build" "$seconds"
fi
server_program=$build/servers/ulmar2-server
peer_program=$build/servers/ulmar2-netpeer
game_program=$build/src/app/ulmar2
mkdata=$build/tools/datagen/ulmar2-mkdata
for program in "$server_program" "$peer_program" "$game_program" "$mkdata"; do
  if [ ! -x "$program" ]; then
    echo "hostile: $program is missing (build it first)" >&2
    exit 1
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/hostile.XXXXXX")
started=$(date +%s)
children=()
cleanup() {
  for pid in "${children[@]}"; do
    kill -KILL "$pid" 2>/dev/null
  done
  if [ -n "${HOSTILE_KEEP:-}" ]; then
    rm -rf "$HOSTILE_KEEP" && cp -r "$work" "$HOSTILE_KEEP"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export ULMAR2_BIND_ADDRESS=127.0.0.1
# A sanitized build keeps freed memory aside for a while (256 MB by default): the connections
# opened and closed by the thousand would show as growth that a player's build never has.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8
status=0
fail() {
  echo "hostile: $*" >&2
  status=1
}

# Peak resident memory of a process, sampled every half second into FILE until it ends.
watch_memory() {
  local pid=$1 file=$2
  while kill -0 "$pid" 2>/dev/null; do
    awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null >>"$file"
    sleep 0.5
  done
}
rss_now() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
rss_peak() { sort -n "$1" 2>/dev/null | tail -1; }

# A script of rounds: a chat line, a taunt and a death by the next player's hand each, then it
# leaves at the end. $1 name, $2 next player's name, $3 first round, $4 seconds, $5 rounds.
peer_script() {
  local name=$1 next=$2 first=$3 length=$4 rounds=$5 k t
  echo "0.5 move 1 1"
  for k in $(seq 0 $((rounds - 1))); do
    t=$((first + k * (length - first - 8) / rounds))
    echo "$t chat line $k of $name"
    echo "$((t + 2)) taunt $((k + 1))"
    echo "$((t + 4)) die killer $next cause $((k + 1))"
  done
  echo "$length leave"
}

# Every player heard every other's chat lines, taunts and kills once, and every numbered event
# once: $1 folder, $2.. the names. Prints the counts.
check_heard() {
  local dir=$1 rounds=$2
  shift 2
  local names=("$@") players=$# once=0 twice=0 missing=0 pairs=0 bad=0 out kind all unique want d m
  for name in "${names[@]}"; do
    out=$dir/$name.out
    while read -r d m; do
      pairs=$((pairs + 1)); twice=$((twice + d)); missing=$((missing + m))
    done < <(sed -n 's/.* event messages from player [0-9]*, \([0-9]*\) more than once, numbers [0-9]* to [0-9]*, \([0-9]*\) missing$/\1 \2/p' "$out")
    once=$((once + $(sed -n 's/.*: \([0-9]*\) event messages from player .*/\1/p' "$out" | awk '{ s += $1 } END { print s + 0 }')))
    for kind in chat taunt kill; do
      all=$(grep -c "heard $kind " "$out")
      unique=$(grep "heard $kind " "$out" | sort -u | wc -l)
      want=$(((players - 1) * rounds))
      if [ "$all" -ne "$want" ] || [ "$unique" -ne "$want" ]; then
        fail "$name heard $all $kind lines ($unique different), wants $want"
        bad=$((bad + 1))
      fi
    done
  done
  echo "$once numbered events heard, $twice more than once, $missing missing, from $pairs sender pairs" \
    "(of $((players * (players - 1)))); chat, taunt and kill lines: $((players * (players - 1) * rounds * 3)) heard once each" \
    "$([ "$bad" -eq 0 ] && echo "(all)" || echo "($bad lists wrong)")"
  [ "$twice" -eq 0 ] && [ "$missing" -eq 0 ] && [ "$pairs" -eq $((players * (players - 1))) ] && [ "$bad" -eq 0 ]
}

attack() {   # $1 UDP port, $2 TCP port, $3 seconds, $4 folder
  python3 "$root/scripts/hostile.py" datagrams --server-port "$1" --seconds "$3" --rate 1500 >"$4/datagrams.out" 2>&1 &
  children+=($!)
  attack_pids=($!)
  python3 "$root/scripts/hostile.py" connections --port "$2" --count 2000 --seconds "$3" >"$4/connections.out" 2>&1 &
  children+=($!)
  attack_pids+=($!)
}

rounds=4
log_most=$((1024 * 1024))

# ---- 1. The standalone server ----------------------------------------------------------------------
one=$work/server
mkdir -p "$one"
"$server_program" --bind 127.0.0.1 --port 12800 --log "$one/server.log" --quit-after $((seconds + 120)) \
  >"$one/server.out" 2>&1 &
server=$!
children+=("$server")
for _ in $(seq 300); do
  grep -q "game server on" "$one/server.log" 2>/dev/null && break
  sleep 0.1
done
watch_memory "$server" "$one/rss" &
names=()
for n in $(seq 0 $((${HOSTILE_PLAYERS:-4} - 1))); do names+=("peer$n"); done
for i in "${!names[@]}"; do
  peer_script "${names[$i]}" "${names[$(((i + 1) % ${#names[@]}))]}" 8 "$seconds" "$rounds" >"$one/${names[$i]}.script"
  "$peer_program" --server 127.0.0.1:12800 --name "${names[$i]}" --script "$one/${names[$i]}.script" \
    >"$one/${names[$i]}.out" 2>&1 &
  peer_pids[$i]=$!
  children+=($!)
done
for _ in $(seq 300); do
  [ "$(grep -c ' joined from' "$one/server.log")" -ge "${#names[@]}" ] && break
  sleep 0.1
done
rss_joined=$(rss_now "$server")
attack 12800 12801 $((seconds - 6)) "$one"
for i in "${!names[@]}"; do
  wait "${peer_pids[$i]}" || fail "server: ${names[$i]} did not end well: $(tail -2 "$one/${names[$i]}.out")"
done
for pid in "${attack_pids[@]}"; do wait "$pid"; done
if kill -0 "$server" 2>/dev/null; then
  kill -TERM "$server"
  wait "$server" || fail "server: ended with $?"
else
  fail "server: gone before the end"
fi
heard=$(check_heard "$one" "$rounds" "${names[@]}") || fail "server: the honest players did not hear everything once"
log_bytes=$(stat -c %s "$one/server.log")
peak=$(rss_peak "$one/rss")
echo "hostile: server: $(cat "$one/datagrams.out"); $(cat "$one/connections.out")"
echo "hostile: server: $heard"
echo "hostile: server: memory $((rss_joined / 1024)) MB with the players in, peak $((peak / 1024)) MB; log $log_bytes bytes"
[ "$log_bytes" -lt "$log_most" ] || fail "server: the log is too big"
# Connections that never greet cost only their sockets: the server's memory stays where it was.
[ $((peak - rss_joined)) -lt $((8 * 1024)) ] || fail "server: memory grew by more than 8 MB under the attack"

# ---- 2. A hosting program ---------------------------------------------------------------------------
two=$work/host
mkdir -p "$two"
"$mkdata" "$two/tree" >"$two/mkdata.out" 2>&1 || fail "host: ulmar2-mkdata failed"
sed -i 's/^MaxPlayers *=.*/MaxPlayers=4/' "$two/tree/integrated.cfg"
grep -q '^MaxPlayers=4' "$two/tree/integrated.cfg" || fail "host: integrated.cfg has no MaxPlayers key"
(cd "$two/tree" && ULMAR2_INSTANCE=hostile-host$$ ULMAR2_VIDEO=headless exec "$game_program" -SkipConfig -Net -Server \
  -LAN +name Host -MaxFramerate 30 >"$two/host.out" 2>&1) &
host=$!
children+=("$host")
joined_host=""
for _ in $(seq 1200); do
  if grep -q "Connected to RTLink server" "$two/tree/connect_log.txt" "$two/host.out" 2>/dev/null ||
    grep -q "client to server latency" "$two/tree/RT_Log.txt" 2>/dev/null; then
    joined_host=1
    break
  fi
  kill -0 "$host" 2>/dev/null || break
  sleep 0.1
done
[ -n "$joined_host" ] || fail "host: never hosted its game"
watch_memory "$host" "$two/rss" &
sleep 2
rss_hosting=$(rss_now "$host")
attack 12800 12801 $((seconds - 6)) "$two"
sleep 3
names=(emil fay gus)
# emil and fay join first; then gus asks the host's Game Manager for the last place, a guest from
# another address who joins by the server's port is told the game is full, and gus gets in.
first_start=$(date +%s)
start_peer() {   # $1 index, $2 first round's second
  local i=$1 late=$(($(date +%s) - first_start))
  peer_script "${names[$i]}" "${names[$(((i + 1) % ${#names[@]}))]}" "$2" "$((seconds - 4 - late))" "$rounds" \
    >"$two/${names[$i]}.script"
  "$peer_program" --server 127.0.0.1:12800 --name "${names[$i]}" --script "$two/${names[$i]}.script" \
    >"$two/${names[$i]}.out" 2>&1 &
  peer_pids[$i]=$!
  children+=($!)
}
start_peer 0 10
start_peer 1 10
for _ in $(seq 60); do
  [ "$(cat "$two/emil.out" "$two/fay.out" 2>/dev/null | grep -c ' joined 127')" -ge 2 ] && break
  sleep 0.1
done
sleep 1
host_query=$(sed -n 's/^HostPort=\([0-9]*\).*/\1/p' "$two/tree/integrated.cfg")
asked=$(python3 "$root/scripts/hostile.py" ask --port "${host_query:-12888}" --query '\gm_permission\')
printf '1 move 1 1\n4 leave\n' >"$two/guest.script"
ULMAR2_BIND_ADDRESS=127.0.0.5 "$peer_program" --server 127.0.0.1:12800 --name guest --script "$two/guest.script" \
  >"$two/guest.out" 2>&1
case $asked in *'\rtlink\Permission granted.'*) ;; *) fail "host: gus's request for the last place was not granted: ${asked#*: }" ;; esac
grep -q "refused by 127.0.0.1:12800 (the game is full)" "$two/guest.out" ||
  fail "host: a direct join took the place held for gus: $(tail -1 "$two/guest.out")"
echo "hostile: host: gus asked for the last place: ${asked#*: }; a direct join from 127.0.0.5: $(tail -1 "$two/guest.out")"
start_peer 2 $((10 - ($(date +%s) - first_start) > 2 ? 10 - ($(date +%s) - first_start) : 2))
sleep 5
late_status=0
for late in hal ivy; do
  echo "1 move 1 1" >"$two/$late.script"
  echo "30 leave" >>"$two/$late.script"
  "$peer_program" --server 127.0.0.1:12800 --name "$late" --script "$two/$late.script" >"$two/$late.out" 2>&1
  code=$?
  grep -q "refused by 127.0.0.1:12800 (the game is full)" "$two/$late.out" ||
    fail "host: the fifth and sixth players were not told the game is full: $(tail -2 "$two/$late.out") ($code)"
done
for i in "${!names[@]}"; do
  wait "${peer_pids[$i]}" || fail "host: ${names[$i]} did not end well: $(tail -2 "$two/${names[$i]}.out")"
done
for pid in "${attack_pids[@]}"; do wait "$pid"; done
if kill -0 "$host" 2>/dev/null; then
  kill -TERM "$host"
  wait "$host" || fail "host: ended with $?"
else
  fail "host: gone before the end: $(tail -3 "$two/host.out")"
fi
heard=$(check_heard "$two" "$rounds" "${names[@]}") || fail "host: the honest players did not hear everything once"
peak=$(rss_peak "$two/rss")
rt_log=$(stat -c %s "$two/tree/RT_Log.txt" 2>/dev/null || echo 0)
echo "hostile: host: $(cat "$two/datagrams.out"); $(cat "$two/connections.out")"
echo "hostile: host: $heard; 2 more told the game is full"
echo "hostile: host: memory $((rss_hosting / 1024)) MB hosting, peak $((peak / 1024)) MB; RT_Log.txt $rt_log bytes"
# The game itself grows a little as it plays (4 MB in a player's build, more when sanitized).
[ $((peak - rss_hosting)) -lt $((16 * 1024)) ] || fail "host: memory grew by more than 16 MB under the attack"
[ "$rt_log" -lt "$log_most" ] || fail "host: RT_Log.txt is too big"
# ---- 3. Places, ids, the last place and queries: a configured server and its Game Manager -----------
# Ping connections from one address and from many, id churn by clients coming and going, a forged
# permission request for the last place, and status floods from many addresses against a server
# run with its Game Manager (MaxPlayers 4); honest players join throughout.
three=$work/places
mkdir -p "$three"
"$mkdata" "$three/tree" >"$three/mkdata.out" 2>&1 || fail "places: ulmar2-mkdata failed"
sed -i 's/^MaxPlayers *=.*/MaxPlayers=4/' "$three/tree/integrated.cfg"
query_port=$(sed -n 's/^HostPort=\([0-9]*\).*/\1/p' "$three/tree/integrated.cfg")
query_port=${query_port:-12888}
# The Game Manager's HostPort names the world the server takes (12888: 148).
world=$((query_port - 12740))
(cd "$three/tree" && exec "$server_program" --bind 127.0.0.1 --port 12800 --config integrated.cfg --lan \
  --log "$three/server.log" --quit-after 200 >"$three/server.out" 2>&1) &
server=$!
children+=("$server")
for _ in $(seq 300); do
  grep -q "game server on" "$three/server.log" 2>/dev/null && break
  sleep 0.1
done
watch_memory "$server" "$three/rss" &
sleep 1
rss_before=$(rss_now "$server")
py() { python3 "$root/scripts/hostile.py" "$@"; }
# A player who joins and leaves: $1 name; ends well when it joined.
visit() {
  printf '1 move 1 1\n4 leave\n' >"$three/$1.script"
  "$peer_program" --server 127.0.0.1:12800 --world "$world" --name "$1" --script "$three/$1.script" >"$three/$1.out" 2>&1
  grep -q "joined 127.0.0.1:12800" "$three/$1.out"
}
# 1. Ping connections: from one address, then from 64; a player joins during each.
for spread in 1 64; do
  py pings --port 12801 --count 70 --seconds 14 --addresses "$spread" >"$three/pings$spread.out" 2>&1 &
  pinger=$!
  children+=("$pinger")
  sleep 3
  visit "visitor$spread" || fail "places: a player could not join beside ping connections from $spread addresses: $(tail -1 "$three/visitor$spread.out")"
  wait "$pinger"
  read -r most most_one still <<<"$(sed -n 's/.* \([0-9]*\) still held; at most \([0-9]*\) held at once, \([0-9]*\) from one address/\2 \3 \1/p' "$three/pings$spread.out")"
  echo "hostile: places: $(cat "$three/pings$spread.out")"
  [ "${most:-99}" -le 8 ] && [ "${most_one:-99}" -le 2 ] || fail "places: ping connections held more than their share"
  [ "${still:-99}" -eq 0 ] || fail "places: ping connections were held past their time"
done
# 2. Id churn: 40 clients in turn make and delete 500 objects each (20,000 ids), in two halves:
# the second half must not grow the server's memory.
rss_churn=()
for half in 1 2; do
  py churn --port 12801 --rounds 20 --objects 500 --world "$world" >"$three/churn$half.out" 2>&1 || fail "places: the churn did not run"
  echo "hostile: places: $(cat "$three/churn$half.out")"
  sleep 1
  rss_churn+=("$(rss_now "$server")")
done
echo "hostile: places: memory after the first 20 churning clients $((rss_churn[0] / 1024)) MB, after 40 $((rss_churn[1] / 1024)) MB"
[ $((rss_churn[1] - rss_churn[0])) -lt $((4 * 1024)) ] || fail "places: memory grew with the churn"
# Three players play rounds; meanwhile the last place is asked for and the floods come.
names=(jo kit lee)
for i in "${!names[@]}"; do
  peer_script "${names[$i]}" "${names[$(((i + 1) % ${#names[@]}))]}" 4 18 3 >"$three/${names[$i]}.script"
  "$peer_program" --server 127.0.0.1:12800 --world "$world" --name "${names[$i]}" --script "$three/${names[$i]}.script" \
    >"$three/${names[$i]}.out" 2>&1 &
  peer_pids[$i]=$!
  children+=($!)
done
for _ in $(seq 100); do
  [ "$(cat "$three/jo.out" "$three/kit.out" "$three/lee.out" 2>/dev/null | grep -c ' joined 127')" -ge 3 ] && break
  sleep 0.1
done
sleep 2
# 3. A forged request takes the last place: others are told the game is full, by both ways in,
# for 15 s only; then a player gets in.
forged=$(py ask --port "$query_port" --query '\gm_permission\' --source 127.66.0.1)
honest=$(py ask --port "$query_port" --query '\gm_permission\')
granted_at=$(date +%s)
visit guest && fail "places: a direct join took the place held for another"
grep -q "refused by 127.0.0.1:12800 (the game is full)" "$three/guest.out" ||
  fail "places: the direct join was not told the game is full: $(tail -1 "$three/guest.out")"
echo "hostile: places: forged request: ${forged#*: }; honest request: ${honest#*: }; direct join: $(tail -1 "$three/guest.out")"
case $forged in *'\rtlink\Permission granted.'*) ;; *) fail "places: the forged request was not the first granted" ;; esac
case $honest in *'\rtlink\ERROR: Game full.'*) ;; *) fail "places: the held place was not kept from the honest request" ;; esac
# 4. Status floods from 200 addresses, a victim's address between each of them.
py queries --port "$query_port" --addresses 200 --rounds 20 --victim 127.99.0.1 >"$three/queries.out" 2>&1
echo "hostile: places: $(head -1 "$three/queries.out")"
read -r spanned victim received anyone <<<"$(sed -n 's/^hostile: queries-figures: //p' "$three/queries.out")"
[ "${victim:-999}" -le $((10 * ${spanned:-0})) ] && [ "${anyone:-999}" -le $((10 * ${spanned:-0})) ] ||
  fail "places: an address had more than 10 answers a second"
# All together: 32 KB a second, plus the one reply that crosses it (a status reply is below 4 KB).
[ "${received:-999999999}" -le $(((32768 + 4096) * ${spanned:-0})) ] || fail "places: the replies passed 32 KB a second in all"
sleep 1
status_reply=$(py ask --port "$query_port" --query '\status\')
case $status_reply in *'\player_2\'*'\final\'*) ;; *) fail "places: a status query after the flood did not get its whole answer" ;; esac
echo "hostile: places: a status query after the flood: ${status_reply%%:*}: $(echo "$status_reply" | sed -n 's/^hostile: ask: \([0-9]* packets, [0-9]* bytes\).*/\1/p'), every player and \\final\\"
for i in "${!names[@]}"; do
  wait "${peer_pids[$i]}" || fail "places: ${names[$i]} did not end well: $(tail -2 "$three/${names[$i]}.out")"
done
left=$((granted_at + 16 - $(date +%s)))
[ "$left" -gt 0 ] && sleep "$left"
again=$(py ask --port "$query_port" --query '\gm_permission\')
case $again in *'\rtlink\Permission granted.'*) ;; *) fail "places: the game stayed closed past the hold: ${again#*: }" ;; esac
visit late || fail "places: a player could not join once the hold ran out: $(tail -1 "$three/late.out")"
if kill -0 "$server" 2>/dev/null; then
  kill -TERM "$server"
  wait "$server" || fail "places: the server ended with $?"
else
  fail "places: the server was gone before the end"
fi
heard=$(check_heard "$three" 3 "${names[@]}") || fail "places: the honest players did not hear everything once"
grep -q "no free unique id" "$three/server.log" && fail "places: a player's object found no free unique id"
peak=$(rss_peak "$three/rss")
echo "hostile: places: $heard; after the hold ran out \"late\" joined"
echo "hostile: places: memory $((rss_before / 1024)) MB before, peak $((peak / 1024)) MB; log $(stat -c %s "$three/server.log") bytes"
# Eight ping connections' links at once and the sanitized build's 8 MB of freed memory kept aside.
[ $((peak - rss_before)) -lt $((16 * 1024)) ] || fail "places: memory grew by more than 16 MB"
echo "hostile: $(($(date +%s) - started)) s; $([ "$status" -eq 0 ] && echo "everything held" || echo "FAILED")"
exit "$status"
