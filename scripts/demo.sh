#!/usr/bin/env bash
# demo.sh -- builds the program (Release), writes the sample data if it is missing, runs the
# English edition headless in a fresh copy of the sample data: the launcher driven by a UI script
# (scripts/launcher_demo.ui: the main page, a hover, the setup page with the Audio and Video
# dialogs, the Internet page with Host a Game, Arena Weapons and IP Address, START), then the
# game for a fixed number of frames with the sample pad script (pads/title_menu.txt: the test pad
# attached and named in the log, the intro cut-scenes' flights over the sample hub played through,
# then the title menu's options with the difficulty set to hard,
# cheat entry with a code, cheats, start game); prints where its page pictures, log, frames and
# sound are. It runs in text-to-speech mode (-Speech): the log lists the voices and each
# character's voice, and the sound holds the CD's music from the legal screen on. The command
# file demo.cfg runs as the game starts (its output in console-out.txt), and in play the console
# is opened and four lines typed: speech, a player's own taunt, a macro, exit. Then the
# benchmark run (-GameIndex) with its frames and FPS.TXT, the game server with two scripted
# players, a host and a joiner playing one network game (their traces), a scripted Vull Match
# that ends its level by the frag limit, and the Game Manager: the game server in Dedicated mode validated by the listing master
# server, the listing client's choice, and a launcher that joins the listed game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
root=$(pwd)
frames=${DEMO_FRAMES:-1700}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DULMAR_TESTS=OFF -DULMAR_BENCH=OFF
cmake --build build -j "${JOBS:-$(nproc)}"

sample=build/sample
# Written when missing, and again when the writer has changed since it was written.
if [ ! -f "$sample/data/Ombrivale.lss" ] || [ build/tools/datagen/ulmar2-mkdata -nt "$sample/data/Ombrivale.lss" ]; then
  rm -rf "$sample"
  build/tools/datagen/ulmar2-mkdata "$sample"
fi

# A fresh copy, so every run starts from the same files (the program writes its settings back).
run=build/demo-run
rm -rf "$run"
cp -R "$sample" "$run"
mkdir -p "$run/frames" "$run/pages"

# The network engine made and destroyed once with the sample settings: its log is RT_Log.txt
# (a network game writes the same file).
(cd "$run" && "$root/build/tools/netcheck/ulmar2-netcheck" >netcheck.log 2>&1) || true

# The crash report lands beside the program.
rm -f build/src/app/errorlog.txt
status=0
(
  cd "$run"
  # A single-instance name of its own: a copy of the program that another work tree's tests run
  # on the same machine does not stop the demo as "App already running".
  ULMAR2_VIDEO=headless ULMAR2_INSTANCE="-demo-$$" ULMAR2_PAD_SCRIPT=pads/title_menu.txt \
  ULMAR2_ACTOR_LOG="$root/$run/actors.log" \
  ULMAR2_FRAMES=$frames VIDEO_SOFT_DIR="$root/$run/frames" ULMAR2_SOUND_WAV="$root/$run/sound.wav" \
    ULMAR2_UI_SCRIPT="$root/scripts/launcher_demo.ui" ULMAR2_UI_OUT="$root/$run/pages" \
    "$root/build/src/app/ulmar2" -Speech -CommandFile demo.cfg -CommandOutFile console-out.txt >ulmar2.log 2>&1
) || status=$?

# fresh_copy DIR: a fresh copy of the sample data in DIR, with an empty frames folder, for a
# short run of its own.
fresh_copy() {
  mkdir -p "$1"
  cp -R "$sample/." "$1/"
  mkdir -p "$1/frames"
}

# The Italian edition in a short run of its own (pads/briefing.txt, no launcher): "new game" enters
# the hub, whose briefing opens by itself; then the pause page's inventory and objectives, and its
# "exit to windows" question answered "no".
brief=$run/briefing
fresh_copy "$brief"
brief_status=0
(
  cd "$brief"
  ULMAR2_VIDEO=headless ULMAR2_INSTANCE="-brief-$$" ULMAR2_PAD_SCRIPT=pads/briefing.txt \
    ULMAR2_FRAMES=${BRIEF_FRAMES:-1200} VIDEO_SOFT_DIR="$root/$brief/frames" \
    ULMAR2_SOUND_LOG="$root/$brief/sounds.log" \
    timeout -k 5 300 "$root/build/src/app/ulmar2-it" -SkipConfig >ulmar2.log 2>&1
) || brief_status=$?

# The single-player shot in a short run of its own (pads/shot.txt): "new game", the tusk swung, the
# bow chosen, drawn and loosed, the flare fired. Every frame is kept, so the arrow's short flight
# with its trail is among them.
shot=$run/shot
fresh_copy "$shot"
shot_status=0
(
  cd "$shot"
  ULMAR2_VIDEO=headless ULMAR2_INSTANCE="-shot-$$" ULMAR2_PAD_SCRIPT=pads/shot.txt \
    ULMAR2_FRAMES=${SHOT_FRAMES:-1000} VIDEO_SOFT_EVERY=1 VIDEO_SOFT_DIR="$root/$shot/frames" \
    timeout -k 5 300 "$root/build/src/app/ulmar2" -SkipConfig >ulmar2.log 2>&1
) || shot_status=$?

# The hunt in a short run of its own (pads/hunt.txt): "new game", the player turned toward the
# hub's running creature, the bow raised and an arrow loosed every two seconds until it falls; the
# actor log keeps the creature's wounds and fall, every 20th frame is kept. The script is timed in
# game time, so the same hunt plays again at 15 frames a second (-MaxFramerate 15, every 10th
# frame kept), as on a slow desktop.
hunt=$run/hunt
fresh_copy "$hunt"
hunt_status=0
(
  cd "$hunt"
  ULMAR2_VIDEO=headless ULMAR2_INSTANCE="-hunt-$$" ULMAR2_PAD_SCRIPT=pads/hunt.txt \
    ULMAR2_ACTOR_LOG="$root/$hunt/actors.log" ULMAR2_FRAMES=${HUNT_FRAMES:-1600} VIDEO_SOFT_EVERY=20 \
    VIDEO_SOFT_DIR="$root/$hunt/frames" timeout -k 5 300 "$root/build/src/app/ulmar2" -SkipConfig >ulmar2.log 2>&1
) || hunt_status=$?
hunt15=$run/hunt15
fresh_copy "$hunt15"
hunt15_status=0
(
  cd "$hunt15"
  ULMAR2_VIDEO=headless ULMAR2_INSTANCE="-hunt15-$$" ULMAR2_PAD_SCRIPT=pads/hunt.txt \
    ULMAR2_ACTOR_LOG="$root/$hunt15/actors.log" ULMAR2_FRAMES=${HUNT15_FRAMES:-800} VIDEO_SOFT_EVERY=10 \
    VIDEO_SOFT_DIR="$root/$hunt15/frames" timeout -k 5 300 "$root/build/src/app/ulmar2" -SkipConfig \
    -MaxFramerate 15 >ulmar2.log 2>&1
) || hunt15_status=$?

# The benchmark: -GameIndex skips the launcher and plays the built-in demos at once; every frame
# shows the benchmark and average lines; after one lap it writes FPS.TXT and quits by itself (the
# frame count is only a safety net).
bench=$run/bench
mkdir -p "$bench"
bench_status=0
(
  cd "$run"
  ULMAR2_VIDEO=headless ULMAR2_INSTANCE="-bench-$$" ULMAR2_FRAMES=${BENCH_FRAMES:-20000} \
    ULMAR2_ACTOR_LOG="$root/$run/bench-actors.log" ULMAR2_SOUND_WAV="$root/$bench/sound.wav" \
    ULMAR2_SOUND_LOG="$root/$bench/sounds.log" \
    VIDEO_SOFT_DIR="$root/$bench" VIDEO_SOFT_EVERY=50 "$root/build/src/app/ulmar2" -GameIndex >bench.log 2>&1
) || bench_status=$?

# The Game Manager: the game server in Dedicated mode with the sample integrated.cfg announces its
# game to the listing master server, which challenges it and validates the answer; the listing
# client then asks the master for its list and picks that game (gspylite.cfg).
gm=$run/gamemanager
mkdir -p "$gm"
cp -R "$sample/." "$gm/"
printf '[Network]\nMasterServer=127.0.0.62\nMasterPort=27900\n' >>"$gm/ulmar2.ini"
printf 'master 127.0.0.62:27900\n' >"$gm/listing.cfg"
(cd "$gm" && exec "$root/build/servers/ulmar2-master" --bind 127.0.0.62 --port 27900 --seed 7 >master.log 2>&1) &
master_pid=$!
sleep 0.5
(cd "$gm" && ULMAR2_BIND_ADDRESS=127.0.0.61 exec "$root/build/servers/ulmar2-server" --config integrated.cfg \
  >server.log 2>&1) &
server_pid=$!
# A loaded machine can take seconds to start the server; the join needs its game listed.
for _ in $(seq 600); do grep -q "validated" "$gm/master.log" 2>/dev/null && break; sleep 0.1; done
listing_status=0
(cd "$gm" && "$root/build/src/app/ulmar2-listing" >listing.log 2>&1) || listing_status=$?
# A player joins from the launcher (scripts/launcher_join.ui): the game list through the listing
# client, the configuration and the permission from the Game Manager, then the game starts.
# Once in play the joined player pauses and opens the character page (pads/character.txt): its
# model of the character turns beside the names (frames in $gm/frames).
mkdir -p "$gm/pages" "$gm/frames"
join_status=0
(
  cd "$gm"
  ULMAR2_VIDEO=headless ULMAR2_INSTANCE="-join-$$" ULMAR2_FRAMES=${JOIN_FRAMES:-420} ULMAR2_UI_SCRIPT="$root/scripts/launcher_join.ui" \
    ULMAR2_PAD_SCRIPT=pads/character.txt VIDEO_SOFT_DIR="$root/$gm/frames" \
    ULMAR2_UI_OUT="$root/$gm/pages" timeout -k 5 180 "$root/build/src/app/ulmar2" >ulmar2.log 2>&1
) || join_status=$?
kill -TERM "$server_pid" "$master_pid" 2>/dev/null || true
wait "$server_pid" "$master_pid" 2>/dev/null || true

echo "ran ulmar2 (launcher with scripts/launcher_demo.ui, then $frames frames) in $root/$run (exit code $status)"
echo "launcher pages: $(find "$run/pages" -name '*.png' | wc -l) PNG files in $root/$run/pages"
echo "log: $root/$run/ulmar2.log"
echo "settings written by the menus: $(grep -c . "$run/ulmar2.ini") lines in $root/$run/ulmar2.ini ($(grep -o 'Difficulty=[A-Za-z]*' "$run/ulmar2.ini" || echo 'no difficulty'))"
grep -m1 "^Sound engine:" "$run/ulmar2.log" || true
grep -m1 "^Speech: [0-9]* voices" "$run/ulmar2.log" || true
grep -m1 "motion step of" "$run/ulmar2.log" || true   # the level actors moved, the ramp creature tilted
if [ -f "$run/actors.log" ]; then
  echo "actor log: $root/$run/actors.log ($(wc -l <"$run/actors.log") lines); the actors placed at the hub's first load:"
  awk '/built:/ { print "  " $0; n++ } n && !/built:/ { exit }' "$run/actors.log"
  # The hub's pit creature (type 101, standing in a hazard pit of 4 points a second): it wakes
  # (0 -> 2 with its wake sound, 2 -> 4 after its wake animation), takes the pit's hits, dies
  # (52, its death animation 7000), drops item 1701 once after its death pass, fades (60) 90 ticks
  # later and is taken out of play 30 ticks after that.
  pit=""
  for s in $(awk '/built: type 101 class 1/ { print $2 }' "$run/actors.log"); do
    if grep -q "^actor $s state [0-9-]* -> 52" "$run/actors.log"; then pit=$s; break; fi
  done
  [ -n "$pit" ] || pit=$(awk '/built: type 101 class 1/ { s = $2 } END { print s }' "$run/actors.log")
  if [ -n "$pit" ]; then
    echo "the pit creature $pit: its wake, the pit's hits, its death, its drop and its fading:"
    grep -E "^actor $pit (state|damage|drops|deactivated|released)" "$run/actors.log" |
      awk '/ damage:/ && hits++ >= 5 { next } { print "  " $0 }' | head -24
  fi
  # The world objects' first switches, products and drops: the platform and the lift cycle
  # 0 -> 1 -> 2 -> 3 by themselves; once the player comes within reach of the switch (0 -> 1),
  # the crate breaks and drops, the generator makes its items, the turret unfolds (0 -> 1 -> 62)
  # and the device goes 1 -> 0 and back when its re-arm time is up.
  # The hub is loaded several times (the intro flights, the menus' start); the objects of its
  # last load, where the play runs, are listed.
  last=$(awk '/built:/ && !prev { s = NR } { prev = /built:/ } END { print s + 0 }' "$run/actors.log")
  echo "world objects of the hub's last load (first switches of each):"
  awk -v from="$last" 'NR < from { next }
       /built:/ && $6 == "class" && ($7 == 2 || $7 == 3 || $7 == 4 || $7 == 6 || $7 == 7 || $7 == 10) {
         kind[$2] = "type " $5 " class " $7 }
       ($2 in kind) && /state|produces|drops/ && seen[$2]++ < 6 { print "  " $0 "   (" kind[$2] ")" }' \
    "$run/actors.log" | head -48
  # The hub's creatures in the last load: the pit creature stands its ground and fires its volley
  # (18) whenever the player is in reach and faced; the other one runs at its goal (4), idles
  # near it (10), strikes (14), follows a blow that connects with its combo (19) and recovers
  # (20), and picks up (21) and throws what lies in its way.
  echo "the hub's creatures in its last load (their first moves and attacks):"
  awk -v from="$last" 'NR < from { next }
       /built:/ && $6 == "class" && $7 == 1 { kind[$2] = "type " $5 }
       ($2 in kind) && /state|damage/ && seen[$2]++ < 16 { print "  " $0 "   (" kind[$2] ")" }' \
    "$run/actors.log" | head -32
fi
# The particles: the sparks generator by the player start releases effect 650; its spawns and the
# particles' ends (expiry, box, eviction).
if [ -f "$run/actors.log" ]; then
  echo "particles: $(grep -c '^particles of effect' "$run/actors.log") spawns," \
    "$(grep -c '^particle of effect' "$run/actors.log") ends; the first:"
  grep -m8 -E '^particles? of effect' "$run/actors.log" | sed 's/^/  /' || true
fi
# The players' own taunts found in taunts/ when the sound channels were made.
grep -m1 "^Taunt files:" "$run/ulmar2.log" || true
# The first animation events of each kind: the creatures' footsteps (29) and the prop's click (0).
grep "^Animation event" "$run/ulmar2.log" || true
# The intro modes' cut-scenes (keys 100 and 90): flights over the hub with fades, field-of-view keys
# and letterbox bars in the frames of modes 4 and 5; the second fires the hub's switch event.
grep -E "^Cinema " "$run/ulmar2.log" | sed 's/^/cut-scene: /' || true
# The map, opened by the pad script's map button once the player is in play and closed again; the
# frame written 20 frames after the press shows it fully open.
grep -E "^Automap (opened|closed)" "$run/ulmar2.log" | sed 's/^/map: /' || true
map_at=$(sed -n 's/^Automap opened at frame \([0-9]*\).*/\1/p' "$run/ulmar2.log" | head -1)
if [ -n "$map_at" ]; then
  map_png=$(printf '%s/frames/frame%06d.png' "$root/$run" $(( (map_at + 20) / 10 * 10 )))
  if [ -f "$map_png" ]; then echo "map: shown in $map_png"; fi
fi
# The Keyboard Setup dialog gave FIRE (6) to S (scan 0x1F): its word in the saved key map.
if [ -f "$run/data/default.key" ]; then
  fire=$(od -An -t d4 -j $((12 + 4 * 0x1F)) -N 4 "$run/data/default.key" | tr -d ' ')
  echo "key map: $root/$run/data/default.key binds scan code 0x1F to game function $fire (6 is FIRE)"
fi
# The command file ran when the game started; what it could not run is in its output file, the
# console lines typed in play are in the log, and its saved variables in ulmar2.ini.
if [ -f "$run/console-out.txt" ]; then
  echo "console: demo.cfg ran; $root/$run/console-out.txt says: $(head -1 "$run/console-out.txt")"
fi
grep "^console: " "$run/ulmar2.log" | head -8 | sed 's/^/  /' || true
grep -A4 "^\[System Variables\]" "$run/ulmar2.ini" | tr '\n' ' ' | sed 's/^/  ulmar2.ini: /'; echo
for f in ulmar2.ini integrated.cfg; do
  if [ -f "$run/$f" ]; then echo "settings: $root/$run/$f (mode $(stat -c %a "$run/$f"))"; fi
done
# The game saved from the pause page and loaded back: the memory-card store's notes (name codes
# at +14 of each 32-byte entry after the 4-byte magic; "ULMAR 2" is the game save).
if [ -f "$run/data/ulmar.dir" ]; then
  notes=$(od -An -v -t u4 -j 4 -w32 "$run/data/ulmar.dir" | awk '$1 > 0' | wc -l)
  saves=$(od -An -v -t x1 -j 4 -w32 "$run/data/ulmar.dir" | awk '$15 == "2e" && $16 == "25" && $17 == "26" && $18 == "1a" && $19 == "2b" && $20 == "0f" && $21 == "12"' | wc -l)
  echo "saved games: $root/$run/data/ulmar.dir and ulmar.fil hold $notes note(s), $saves of them \"ULMAR 2\""
  grep -E "^Saved game restored|restored place" "$run/ulmar2.log" | head -2 | sed 's/^/  /' || true
fi
# The short Italian run: the hub's briefing on entering it, the inventory and the objectives.
echo "briefing run (ulmar2-it, pads/briefing.txt): $root/$brief/ulmar2.log, frames in $root/$brief/frames (exit code $brief_status)"
grep -E "^(Briefing|Inventory) page" "$brief/ulmar2.log" | sed 's/^/  /' || true
# The pads' confirm sound (effect 300): each menu choice plays it, and so does each START that
# pauses the game (the pause stops every other sound but keeps it).
if [ -f "$brief/sounds.log" ]; then
  awk '$3 == "play" && $4 == 300 { n++; at = at " " $2 }
       END { print "  confirm sound (300) in the sound engine'"'"'s log ('"$root/$brief"'/sounds.log): " n + 0 " plays, at frames" at }' \
    "$brief/sounds.log"
fi
# The shot run: each weapon's shot or blow from the log, the ammunition the HUD showed before and
# after it, and the frames in which the arrow and its trail are seen (the frames from the bow's
# release on that differ from the drawn bow's frame in the view's middle band by bright pixels).
echo "single-player shot run (pads/shot.txt): $root/$shot/ulmar2.log, frames in $root/$shot/frames (exit code $shot_status)"
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=scripts python3 - "$shot" <<'PY' || true
import os, re, sys
from pngrows import read_png
shot = sys.argv[1]
log = open(os.path.join(shot, 'ulmar2.log'), errors='replace').read().splitlines()
ammo, weapon = None, None
for line in log:
    m = re.match(r'Player 0: weapon \d+ -> \d+, "(.*)"', line)
    if m:
        weapon = m.group(1)
    m = re.match(r'Player 0: HUD panel 0 slides in showing (-?\d+)', line)
    if m:
        if ammo is not None and ammo[0] == 'shot':
            print('  %s: ammunition before %s, after %s' % (ammo[1], ammo[2], m.group(1)))
            ammo = None
        else:
            ammo = ('seen', weapon, m.group(1))
    m = re.match(r'player 0 fires projectile (\d+)', line)
    if m:
        print('  %s fires projectile %s' % (weapon, m.group(1)))
        if ammo is not None:
            ammo = ('shot', weapon, ammo[2])
    m = re.match(r'Animation event 3 of type 1201 at key (\d+)', line)
    if m:
        print('  tusk: its swing strikes (blow event at key %s)' % m.group(1))
if ammo is not None and ammo[0] == 'shot':
    print('  %s: ammunition before %s, after %s (unchanged)' % (ammo[1], ammo[2], ammo[2]))
# The bow's press and release frames from the pad script.
press = release = None
section = None
for line in open(os.path.join(shot, 'pads', 'shot.txt')):
    if line.startswith('#'):
        section = line
        continue
    parts = line.split()
    if section and 'bow' in section and len(parts) == 4:
        if parts[1] == '2000': press = int(parts[0])
        elif parts[1] == '0000' and press is not None: release = int(parts[0])
frames = os.path.join(shot, 'frames')
name = lambda n: os.path.join(frames, 'frame%06d.png' % n)
if press is not None and release is not None and os.path.exists(name(release - 2)):
    w, h, ch, ref = read_png(name(release - 2))
    seen = []
    for n in range(release, release + 45):
        if not os.path.exists(name(n)):
            break
        _, _, c, rows = read_png(name(n))
        # The arrow is pale: it stands out of the picture's own tint (fog, or the red of a blow
        # the player took), i.e. its green and blue lie well over the area's middle values.
        y0, y1, x1 = int(h * 0.36), int(h * 0.67), int(w * 0.58)
        greens = sorted(rows[y][x * c + 1] for y in range(y0, y1, 4) for x in range(0, x1, 4))
        blues = sorted(rows[y][x * c + 2] for y in range(y0, y1, 4) for x in range(0, x1, 4))
        mid_g, mid_b = greens[len(greens) // 2], blues[len(blues) // 2]
        bright = 0
        for y in range(y0, y1):
            line, base = rows[y], ref[y]
            for x in range(x1):
                r, g, b = line[x * c], line[x * c + 1], line[x * c + 2]
                if r >= 200 and g >= mid_g + 40 and b >= mid_b + 40 and \
                        abs(r - base[x * ch]) + abs(g - base[x * ch + 1]) + abs(b - base[x * ch + 2]) > 60:
                    bright += 1
        if bright >= 20:
            seen.append((n, bright))
    print('  bow released at frame %d; the arrow and its trail show in %d frame(s): %s' %
          (release, len(seen), ', '.join('frame%06d.png (%d px)' % s for s in seen) or 'none'))
PY
# The hunts: the running creature's (type 102) wounds from the arrows and its fall (state 60 fades
# it), and whether it struck the player, at 30 and at 15 frames a second.
hunt_report() {
  awk '$1 == "actor" && $3 == "built:" && $5 == 102 { runner = $2 }
       runner != "" && $2 == runner && $3 == "damage:" { hits++; health = $NF }
       runner != "" && $3 == "damage:" && $5 == runner { blows++ }
       runner != "" && $2 == runner && $3 == "state" && $6 == 60 { fell = $NF }
       END { if (runner == "") { print "  no running creature built"; exit }
             printf "  the running creature took %d wound(s), health now %d, and dealt %d blow(s); %s\n", hits,
                    health, blows, fell != "" ? "it fell at frame " fell : "it still stands" }' "$1" 2>/dev/null || true
}
echo "hunt run (pads/hunt.txt): $root/$hunt/ulmar2.log, actor log $root/$hunt/actors.log, frames in $root/$hunt/frames (exit code $hunt_status)"
hunt_report "$hunt/actors.log"
echo "the same hunt at 15 frames a second: $root/$hunt15/ulmar2.log, actor log $root/$hunt15/actors.log, frames in $root/$hunt15/frames (exit code $hunt15_status)"
hunt_report "$hunt15/actors.log"
pngs=$(find "$run/frames" -name '*.png' | wc -l)
echo "frames: $pngs PNG files in $root/$run/frames (every ${VIDEO_SOFT_EVERY:-10}th frame, from Video_Soft)"
# The play frames (from frame 1100, after the title menu's "start game"): the share of each
# picture's lower half that is not the clear colour (black), i.e. shows the level ahead.
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=scripts python3 - "$run/frames" <<'PY' || true
import os, sys
from pngrows import read_png
def lower_half_drawn(path):
    picture = read_png(path)
    if picture is None:
        return None
    width, height, channels, rows = picture
    drawn = sum(1 for line in rows[height // 2:] for x in range(width)
                if any(line[x * channels:x * channels + 3]))
    return drawn / (width * (height - height // 2))
folder = sys.argv[1]
names = sorted(n for n in os.listdir(folder) if n.startswith('frame') and n.endswith('.png') and int(n[5:-4]) >= 1100)
shares = [(n, lower_half_drawn(os.path.join(folder, n))) for n in names]
shares = [(n, s) for n, s in shares if s is not None]
if shares:
    print('play frames: share of the lower half showing the level')
    for n, s in shares[::5]:
        print('  %s %3.0f%%' % (n, 100 * s))
    print('  %d play frames, %d with more than half the lower half drawn' % (len(shares), sum(s > 0.5 for _, s in shares)))
PY
# The creatures on screen in the play frames: the log reports the creatures the views drew (their
# boxes inside a view's volume; a wall or the kerb may still hide them), with type and state,
# whenever that list changes; each written picture from frame 1100 on is named with
# the list in force when it was drawn. States 14-22 are the attacks (blows, attacks at a distance,
# ranged volleys, charge, recover, picking up and throwing).
creature_frames() {  # log, frames folder, first frame, label
  awk -v dir="$2" -v first="$3" -v label="$4" '
    /^Creatures on screen at frame [0-9]+:/ { f = $6 + 0; sub(/^[^:]*: /, ""); at[++n] = f; what[n] = $0 }
    END {
      shown = 0; attacking = 0; list = ""
      cmd = "ls " dir " 2>/dev/null"
      while ((cmd | getline name) > 0) {
        if (name !~ /^frame[0-9]+\.png$/) continue
        f = substr(name, 6, length(name) - 9) + 0
        if (f < first) continue
        cur = "none"
        for (i = 1; i <= n && at[i] <= f; i++) cur = what[i]
        if (cur == "none") continue
        shown++
        attack = cur ~ /state (1[4-9]|2[0-2])([^0-9]|$)/
        if (attack) attacking++
        if (shown <= 12 || (attack && attacking <= 6)) list = list sprintf("  %s: %s%s\n", name, cur, attack ? " (attacking)" : "")
      }
      close(cmd)
      printf "%s: %d written frames show a creature, %d of them attacking\n%s", label, shown, attacking, list
    }' "$1"
}
creature_frames "$run/ulmar2.log" "$run/frames" 1100 "creatures on screen in the play frames ($root/$run/frames)"
# A creature's blows on screen: a health drop of the player while the list in force shows a
# creature in a blow or combo state (14, 19), with the written frames drawn while that list held.
creature_blows() {  # log, frames folder, first frame, label
  awk -v dir="$2" -v first="$3" -v label="$4" '
    /^Creatures on screen at frame [0-9]+:/ { f = $6 + 0; sub(/^[^:]*: /, ""); cur = $0; curAt = f; at[++n] = f; next }
    /^Player 0: health [0-9]+ -> [0-9]+/ {
      if (curAt >= first && match(cur, /type [0-9]+ state (14|19)([^0-9]|$)/)) {
        who = substr(cur, RSTART, RLENGTH); sub(/,$/, "", who)
        b[++m] = curAt; w[m] = who; h[m] = $4 " -> " $6; sub(/,$/, "", h[m])
      }
    }
    END {
      printf "%s: %d blows land while the creature is on screen\n", label, m
      for (k = 1; k <= m; k++) {
        upto = 1e9
        for (i = 1; i <= n; i++) if (at[i] > b[k]) { upto = at[i]; break }
        if (k > 8) continue
        firstName = ""; lastName = ""; count = 0
        cmd = "ls " dir " 2>/dev/null"
        while ((cmd | getline name) > 0) {
          if (name !~ /^frame[0-9]+\.png$/) continue
          f = substr(name, 6, length(name) - 9) + 0
          if (f >= b[k] && f < upto) { if (!count) firstName = name; lastName = name; count++ }
        }
        close(cmd)
        printf "  frame %d: %s, health %s; written frames: %s\n", b[k], w[k], h[k],
          count ? (count == 1 ? firstName : firstName " .. " lastName " (" count ")") : "none"
      }
    }' "$1"
}
creature_blows "$run/ulmar2.log" "$run/frames" 1100 "the creature's blows in the play frames ($root/$run/frames)"
creature_blows "$shot/ulmar2.log" "$shot/frames" 0 "the creature's blows in the shot run ($root/$shot/frames)"
if [ -f "$run/sound.wav" ]; then
  bytes=$(stat -c %s "$run/sound.wav")
  # 16-bit stereo at 22,050 Hz: 88,200 bytes a second after the 44-byte header.
  seconds=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", (b - 44) / 88200 }')
  echo "sound: $root/$run/sound.wav (22,050 Hz stereo 16-bit WAV, $seconds s, following the frames)"
fi
if [ -f "$run/RT_Log.txt" ]; then
  cat "$run/netcheck.log"
  echo "network engine log: $root/$run/RT_Log.txt ($(wc -l <"$run/RT_Log.txt") lines):"
  grep -E "START TIME|VERSION NUMBER|Local IP|STOP TIME" "$run/RT_Log.txt" | sed 's/^/  /'
fi
# The game server with two scripted players for a few seconds, 5 % of the datagrams lost each
# way; the server is stopped by SIGTERM on every way out of this script.
net="$run/netgame"
mkdir -p "$net"
printf '0.3 move 2 0\n2 stop\n3 move 0 1\n4.5 leave\n' >"$net/anna.txt"
printf '0.3 move 0 -1.5\n3 stop\n5.5 leave\n' >"$net/bert.txt"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
trap stop_server EXIT
build/servers/ulmar2-server --bind 127.0.0.1 --loss 5 --log "$net/server.log" >"$net/server.out" 2>&1 &
server_pid=$!
# The players start once the server listens.
for _ in $(seq 1 100); do
  grep -q "game server on" "$net/server.log" 2>/dev/null && break
  sleep 0.1
done
ULMAR2_BIND_ADDRESS=127.0.0.1 build/servers/ulmar2-netpeer --server 127.0.0.1:12800 --name anna \
  --script "$net/anna.txt" >"$net/anna.log" 2>&1 &
anna=$!
ULMAR2_BIND_ADDRESS=127.0.0.1 build/servers/ulmar2-netpeer --server 127.0.0.1:12800 --name bert \
  --script "$net/bert.txt" >"$net/bert.log" 2>&1 &
bert=$!
# A third asks for a world this server does not hold: it is told so at once.
printf '0.3 leave\n' >"$net/cora.txt"
ULMAR2_BIND_ADDRESS=127.0.0.1 build/servers/ulmar2-netpeer --server 127.0.0.1:12800 --name cora --world 999 \
  --script "$net/cora.txt" >"$net/cora.log" 2>&1 || true
wait "$anna" || true
wait "$bert" || true
stop_server
echo "game server log: $root/$net/server.log (ulmar2-server --bind 127.0.0.1 --loss 5, two scripted players"
echo "and a third asking for world 999):"
grep -E "game server on|joined|named \"0-|updates by|refused|left|stopped" "$net/server.log" | sed 's/^/  /' || true
echo "  cora: $(tail -1 "$net/cora.log")"
grep -m3 -E "overdue|out-of-order" "$net/server.log" | sed 's/^/  /' || true
asked=$(grep -c overdue "$net/server.log" || true)
late=$(grep -c out-of-order "$net/server.log" || true)
echo "  ... $asked gaps in the players' datagrams asked for again, $late filled late"
echo "what the players saw: $root/$net/anna.log, $root/$net/bert.log"
grep -hE "joined|sees player|left|event messages" "$net/anna.log" "$net/bert.log" | head -12 | sed 's/^/  /' || true
# Two copies of the game play one Internet game (compact deltas, smoothed positions): a host
# (-Net -Server, the game server in process) and a player who joins it from the command line once
# the host's Game Manager runs. Both walk by their pad scripts for a while and then stand, and the
# host turns on the spot firing; each traces once a second where it sees the other (frame name x y z
# received applied) and every shot fired (frame shot stamp kind) or replayed (... replayed) and
# hit note received (frame hit target damage). Headless network play keeps real time.
pair="$run/netpair"
rm -rf "$pair"
mkdir -p "$pair"
for side in host guest; do
  cp -R "$sample" "$pair/$side"
  mkdir -p "$pair/$side/frames"
done
# The host walks from its first frames, off its start point: the guest's join ends with its
# placement on one of the level's two, drawn at random, and a player standing in a placed
# player's teleport zone dies.
# Then it turns on the spot firing, so its rounds sweep across the guest and strike it (hit
# notes). The guest plays on past the host's last shot (its frame 755), so it replays every one.
printf '5 key C8 down\n450 key C8 up\n500 key CD down\n500 key 1D down\n755 key 1D up\n755 key CD up\n' \
  >"$pair/host/walk.txt"
printf '300 key C8 down\n450 key C8 up\n' >"$pair/guest/walk.txt"
play_side() {  # side frames arguments...
  local side=$1 frames=$2
  shift 2
  (cd "$pair/$side" && ULMAR2_VIDEO=headless ULMAR2_INSTANCE="-pair-$side-$$" ULMAR2_BIND_ADDRESS=127.0.0.1 \
    ULMAR2_FRAMES="$frames" ULMAR2_PAD_SCRIPT=walk.txt ULMAR2_NET_TRACE=trace.txt VIDEO_SOFT_EVERY=10 \
    VIDEO_SOFT_DIR="$root/$pair/$side/frames" timeout -k 5 200 "$root/build/src/app/ulmar2" "$@" >output.txt 2>&1)
}
host_status=0
guest_status=0
play_side host 900 -SkipConfig -Net -Server +name Host -MaxFramerate 30 &
host_pid=$!
for _ in $(seq 1 600); do
  grep -q "Launched Game Manager." "$pair/host/connect_log.txt" 2>/dev/null && break
  sleep 0.1
done
play_side guest 850 -SkipConfig +connect 127.0.0.1:12888 +name Guest -MaxFramerate 30 || guest_status=$?
wait "$host_pid" || host_status=$?
echo "network pair (host exit code $host_status, guest exit code $guest_status): $root/$pair/{host,guest}"
for side in host guest; do
  echo "  $side: connect_log.txt, RT_Log.txt, trace.txt, $(find "$pair/$side/frames" -type f | wc -l) frames in $root/$pair/$side/frames"
  grep -E "Opening net|Launched|Connected to|Found|Net is open|disconnected" "$pair/$side/connect_log.txt" 2>/dev/null \
    | head -8 | sed "s/^/    /" || true
  echo "    the end of $side's join (trace log lines):"
  grep -E " log (Received full info|Requested world state|World state|No remote players|.* teleport zone)" \
    "$pair/$side/trace.txt" 2>/dev/null | head -6 | sed "s/^/      /" || true
  echo "    where $side saw the other (frame name x y z received applied), every 5 s:"
  awk 'NF == 7 && ++n % 5 == 1' "$pair/$side/trace.txt" 2>/dev/null | head -8 | sed "s/^/      /" || true
  echo "    shots $side fired: $(awk '$2 == "shot" && NF == 4 {printf " %s/%s", $3, $4}' "$pair/$side/trace.txt" 2>/dev/null)"
  echo "    shots $side replayed: $(awk '$2 == "shot" && $5 == "replayed" {printf " %s/%s", $3, $4}' "$pair/$side/trace.txt" 2>/dev/null)"
  echo "    hit notes $side received (key/target/damage): $(awk '$2 == "hit" && NF == 5 {printf " %s/%s/%s", $3, $4, $5}' "$pair/$side/trace.txt" 2>/dev/null)"
  # The pickups by the network start points (world objects): each one the other took arrives
  # as its object's change to "taken" (3).
  other=host
  other_name=Host
  [ "$side" = host ] && other=guest && other_name=Guest
  echo "    pickups $side took (world-object entries): $(awk '$2 == "took" && NF == 3 {printf " %s", $3}' "$pair/$side/trace.txt" 2>/dev/null)"
  echo "    pickups $other took, as $side heard them: $(awk -v who="$other_name" 'FNR == NR { if ($2 == "took" && NF == 3) took[$3] = 1; next }
      $2 == "object" && NF == 6 && $3 == who && $6 == 3 && ($5 in took) {printf " %s", $5}' \
      "$pair/$other/trace.txt" "$pair/$side/trace.txt" 2>/dev/null)"
done
# The frames in which each saw the other's body: the other player is a figure of blocks in its
# character's blue (character 0), and nothing else of the hub below its sky is so blue but the
# switch's small base. The host's turn on the spot (its frames 500 to 755) sweeps across the guest.
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=scripts python3 - "$pair" <<'PY' || true
import os, sys
from pngrows import read_png
def figure_blue(path):
    picture = read_png(path)
    if picture is None:
        return 0
    width, height, channels, rows = picture
    n = 0
    for line in rows[200:]:
        for x in range(width):
            r, g, b = line[x * channels:x * channels + 3]
            if b >= 120 and b - r >= 70 and b - g >= 50:
                n += 1
    return n
for side, other in (('host', 'Guest'), ('guest', 'Host')):
    folder = os.path.join(sys.argv[1], side, 'frames')
    names = sorted(n for n in os.listdir(folder) if n.startswith('frame') and n.endswith('.png'))
    seen = [(n, figure_blue(os.path.join(folder, n))) for n in names]
    seen = [(n, c) for n, c in seen if c >= 2500]
    best = max(seen, key=lambda s: s[1]) if seen else None
    print('  %s saw %s\'s body in %d frame(s)%s' % (side, other, len(seen),
          ': clearest in %s (%d px of its blue)' % (os.path.join(folder, best[0]), best[1]) if best else ''))
PY
# A scripted Vull Match: the host (the sample's integrated.cfg: frag limit 3, levels 0 and 1),
# a joiner, and a scripted peer (ulmar2-netpeer "Vera") whose event messages say three times that
# Host shot it and once that Guest did. The host's three frags end the level ("Frag limit hit."):
# both programs open the score board for the level's end (their frames show it with every
# player's frags), and 20 s later every machine switches to the rotation's second level. The
# traces copy every message-log line (frame log text).
match="$run/netmatch"
rm -rf "$match"
mkdir -p "$match/peer"
for side in host guest; do
  cp -R "$sample" "$match/$side"
  printf '# stands\n' >"$match/$side/pad.txt"
done
printf '6 die killer Host cause 5\n7.5 die killer Guest cause 5\n9 die killer Host cause 5\n11.5 die killer Host cause 5\n36 leave\n' >"$match/peer/vera.txt"
match_side() {  # side frames arguments...
  local side=$1 frames=$2
  shift 2
  mkdir -p "$match/$side/frames"
  (cd "$match/$side" && ULMAR2_VIDEO=headless ULMAR2_INSTANCE="-match-$side-$$" ULMAR2_BIND_ADDRESS=127.0.0.1 \
    ULMAR2_FRAMES="$frames" ULMAR2_PAD_SCRIPT=pad.txt ULMAR2_NET_TRACE=trace.txt VIDEO_SOFT_EVERY=60 \
    VIDEO_SOFT_DIR="$root/$match/$side/frames" timeout -k 5 200 "$root/build/src/app/ulmar2" "$@" >output.txt 2>&1)
}
match_host_status=0
match_guest_status=0
match_peer_status=0
match_side host 1800 -SkipConfig -Net -Server -LAN +name Host -MaxFramerate 30 &
match_host=$!
for _ in $(seq 1 600); do
  grep -q "Launched Game Manager." "$match/host/connect_log.txt" 2>/dev/null && break
  sleep 0.1
done
match_side guest 1500 -SkipConfig +connect 127.0.0.1:12888 -LAN +name Guest -MaxFramerate 30 &
match_guest=$!
for _ in $(seq 1 600); do
  grep -q "Net is open." "$match/guest/connect_log.txt" 2>/dev/null && break
  sleep 0.1
done
(cd "$match/peer" && ULMAR2_BIND_ADDRESS=127.0.0.1 timeout -k 5 200 "$root/build/servers/ulmar2-netpeer" \
  --server 127.0.0.1:12800 --name Vera --script vera.txt >vera.log 2>&1) &
match_peer=$!
# While the three play, the hosting game's Game Manager answers a \status\ query on its port with
# the players in play (their names, frags, deaths and teams).
for _ in $(seq 1 100); do
  grep -q "found Vera" "$match/host/trace.txt" 2>/dev/null && grep -q "found Guest" "$match/host/trace.txt" 2>/dev/null && break
  sleep 0.1
done
sleep 2
: >"$match/status.txt"
if exec 3<>/dev/udp/127.0.0.1/12888; then
  printf '\\status\\' >&3
  timeout 3 cat <&3 >"$match/status.txt" || true
  exec 3<&-
fi
wait "$match_peer" || match_peer_status=$?
wait "$match_guest" || match_guest_status=$?
wait "$match_host" || match_host_status=$?
echo "scripted Vull Match (host exit code $match_host_status, guest $match_guest_status, peer $match_peer_status): $root/$match"
for side in host guest; do
  echo "  $side's message log (from its trace):"
  grep -E "^[0-9]+ log .*(caught a bullet|limit hit|Switching to level|Found)" "$match/$side/trace.txt" 2>/dev/null |
    head -10 | sed "s/^/    /" || true
done
# A frame of each program saved about five seconds after its "Frag limit hit." (frames every 60;
# the message lines come first): the score board of the level's end, drawn over the view.
for side in host guest; do
  limit=$(awk '$2 == "log" && $3 == "Frag" && $4 == "limit" { print $1; exit }' "$match/$side/trace.txt" 2>/dev/null || true)
  if [ -n "$limit" ]; then
    board=$(printf '%s/%s/frames/frame%06d.png' "$root/$match" "$side" $(( (limit + 30) / 60 * 60 + 180 )))
    echo "  $side's score board at the frag limit (its frame $limit): $board"
  else
    echo "  $side never reached the frag limit (frames in $root/$match/$side/frames)"
  fi
done
for side in host guest; do
  echo "    $side's view of the others' scores (trace: info name team character colour frags points deaths minutes):"
  grep -E "^[0-9]+ info " "$match/$side/trace.txt" 2>/dev/null | tail -3 | sed "s/^/      /" || true
done
echo "  the hosting game's answer to \\status\\ while the three played ($root/$match/status.txt):"
echo "    $(grep -aoE '\\(hostname|gametype|numplayers)\\[^\\]*' "$match/status.txt" 2>/dev/null | tr '\n' ' ')"
# Each player by name with the frags and deaths the answer gives for the same index.
tr '\\' '\n' <"$match/status.txt" 2>/dev/null | awk 'NR % 2 == 0 { key = $0; next }
  key ~ /^(player|frags|deaths)_[0-9]+$/ { split(key, k, "_"); v[k[2], k[1]] = $0; if (k[1] == "player") n[k[2]] = 1 }
  END { for (i = 0; i < 32; i++) if (i in n) printf "    player %d: %s, frags %s, deaths %s\n", i, v[i, "player"], v[i, "frags"], v[i, "deaths"] }' || true
echo "  what Vera heard:"
grep -E "heard (kill|level|follow)" "$match/peer/vera.log" 2>/dev/null | head -6 | sed "s/^/    /" || true
echo "benchmark: ulmar2 -GameIndex (exit code $bench_status), $(find "$bench" -name '*.png' | wc -l) PNG files in $root/$bench (every 50th frame), log $root/$run/bench.log"
if [ -f "$run/FPS.TXT" ]; then
  echo "benchmark: FPS.TXT after one lap of the demos: $(cat "$run/FPS.TXT")"
fi
grep -m1 "^Video_Soft:" "$run/bench.log" | sed 's/^/benchmark: /' || true
creature_frames "$run/bench.log" "$bench" 0 "benchmark: creatures on screen ($root/$bench, every 50th frame)"
# The benchmark's walk (built-in demo 0, first lap): the player's state changes and the items it
# takes (the cave door key), then, from the benchmark's actor log, the chain the hub's switch sets
# off as the player passes it: the crate breaks and drops, the generator makes its items, the
# turret unfolds, the device follows after its link's delay and re-arms, the platform and the lift
# cycle.
echo "benchmark walk (demo 0, first lap): the player's state changes and items taken:"
awk '/^Player 0: character/ { n++ } n == 1 && /^Player 0: (state|takes)/ { print "  " $0 }' "$run/bench.log" | head -20
# The HUD over the same walk: each panel slides in when the value it shows changes (panel 0
# ammunition, 1 health, 2 lives, 3 life force); the frames show it with the first-person weapon.
echo "benchmark HUD (demo 0, first lap): panels sliding in, in the frames of $root/$bench:"
awk '/^Player 0: character/ { n++ } n == 1 && /^Player 0: HUD panel/ { print "  " $0 }' "$run/bench.log" | head -8
acts=$run/bench-actors.log
if [ -f "$acts" ]; then
  sw=$(awk '/built: type 401 class 10/ { s[$2] = 1 } ($2 in s) && / state 0 -> 1 / { print $2; exit }' "$acts")
  if [ -n "$sw" ]; then
    echo "benchmark actor log: $root/$acts; the switch $sw goes on, and the world objects of its load:"
    awk -v sw="$sw" '
      NR == FNR { if (/built:/) { if (!prev) block++; blk[$2] = block; kind[$2] = "type " $5 " class " $7 }
                  prev = /built:/; next }
      ($2 in blk) && blk[$2] == blk[sw] && kind[$2] ~ /class (2|3|4|6|7|10)$/ && /state|produces|drops|fires/ &&
        seen[$2]++ < 8 { print "  " $0 "   (" kind[$2] ")" }' "$acts" "$acts" | head -48
    # The turret's rail (class 4, sweeping once it has unfolded): it turns back at each end.
    echo "benchmark actor log: the turret's rail sweep of that load (its first turns):"
    awk -v sw="$sw" '
      NR == FNR { if (/built:/) { if (!prev) block++; blk[$2] = block; kind[$2] = $7 }
                  prev = /built:/; next }
      ($2 in blk) && blk[$2] == blk[sw] && kind[$2] == 4 && /rail turns/ { print "  " $0 }' "$acts" "$acts" | head -4
  else
    echo "benchmark actor log: $root/$acts (the hub's switch never went on)"
  fi
fi
# The benchmark's fight over the throwable (type 1671): the second creature (type 102) runs onto
# it and picks it up (21; the throwable carried, 1), throws it at the player (2, resting at 0 when
# it lands or hits), then comes on: its blow (14), the combo when a blow connects (19), the
# recover (20). The first load where it also strikes, else the first where it throws.
if [ -f "$acts" ]; then
  pair=$(awk '
    /built:/ { if (!prev) block++; blk[$2] = block; if ($5 == 102) runner[block] = $2; if ($5 == 1671) rock[block] = $2 }
    { prev = /built:/ }
    / state [0-9-]+ -> 21 / && $2 == runner[blk[$2]] { picked[blk[$2]] = 1 }
    / state [0-9-]+ -> 14 / && $2 == runner[blk[$2]] { struck[blk[$2]] = 1 }
    END {
      for (b = 1; b <= block; b++) if (picked[b] && rock[b] != "") {
        if (struck[b]) { print runner[b], rock[b]; exit }
        if (first == "") first = runner[b] " " rock[b]
      }
      if (first != "") print first
    }' "$acts")
  if [ -n "$pair" ]; then
    thrower=${pair% *}
    thrown=${pair#* }
    echo "benchmark actor log: the creature $thrower takes the throwable $thrown, throws it and fights:"
    grep -E "^actor ($thrower|$thrown) (state|damage)" "$acts" | head -24 | sed 's/^/  /'
  else
    echo "benchmark actor log: no creature picked up the throwable"
  fi
fi
# Built-in demo 2, the weapons: the drum stepped up four times (pending 23, 22, 21, 20), the tusk
# lowered and the flame thrower raised with its name shown, then held fire: the first shot after
# the raise and the flames (effect 20) of the benchmark's actor log.
# The player's own sounds as the sound engine played them (its play log): the jump (15041), the
# pickups (5000 items and ammunition, 5001 health and power-ups) and the flame thrower's loops
# (424 held, 425 burning), each with the frame it started in.
if [ -f "$bench/sounds.log" ]; then
  echo "benchmark: the player's sounds from the sound engine's log ($root/$bench/sounds.log):"
  for e in 15041 5000 5001 424 425; do
    case $e in
      15041) what="jump";; 5000) what="pickup (item)";; 5001) what="pickup (health)";;
      424) what="weapon: flame thrower held";; 425) what="weapon: flame thrower burning";;
    esac
    awk -v e="$e" -v what="$what" '$3 == "play" && $4 == e { n++; if (n <= 3) { x = $8; y = $9; z = $10; gsub(/[(),]/, "", x); gsub(/[(),]/, "", y); gsub(/[(),]/, "", z); printf "  frame %s: %s (effect %s) at (%.1f, %.1f, %.1f)\n", $2, what, e, x, y, z } }
      END { if (n > 3) print "  ... " n " plays of " what " in all"; if (!n) print "  no " what " sound (effect " e ")" }' "$bench/sounds.log"
  done
fi
echo "benchmark: demo 2's weapons (first lap):"
awk '/^Player 0: pending weapon/ { on = 1 } on && /^(Player 0: (pending )?weapon|player 0 fires)/ { print "  " $0 }' \
  "$run/bench.log" | head -8
if [ -f "$acts" ]; then
  echo "  flames: $(grep -c '^particles of effect 20\b' "$acts" || true) spawns of effect 20 in $root/$acts"
fi
# Built-in demo 1 after the walk: the player's health in the hub's damaging pool (the view tints
# red, "low health" shows once) and the "25 health" past it.
echo "benchmark: demo 1's health: $(awk '/^Player 0: health 100 -> 90/ { on = 1 } on && /^Player 0: health/ { print; if (/25 health/) exit }' "$run/bench.log" | sed 's/^Player 0: health //' | paste -sd ';' - || true)"
# Built-in demos 2-4 in the sample's fight arenas: 7400 (the totem; its two meters run down to
# "mission failed."), 7401 (the pale watcher's body and eyes, the "Pale" meter) and 7501 (the
# Queen's entry cut-scene, her "Queen" meter and the pods hatching); the first state changes of
# the totem, the body, the Queen and the first pod.
grep -E '^Level [0-9]+ "sample (totem|eye|queen) arena" loaded|^Cinema [0-9]+: key 300' "$run/bench.log" |
  sed 's/^/benchmark: /' | head -6 || true
if [ -f "$run/bench-actors.log" ]; then
  for t in 1613 1104 1105 1617; do
    s=$(awk -v t="$t" '$3 == "built:" && $5 == t { print $2; exit }' "$run/bench-actors.log")
    if [ -n "$s" ]; then
      echo "benchmark: arena type $t (actor $s): states $(grep -E "^actor $s state" "$run/bench-actors.log" |
        awk '{ print $4 "->" $6 }' | head -8 | paste -sd ' ' - || true)"
    fi
  done
  # The creatures these arenas spawn (the totem's runners, the watcher's and the Queen's minions),
  # the first four of each arena's first load: each comes on running (2 -> 4) at the totem or the
  # player and stops by it (4 -> 10) or strikes (14); after the totem's "mission failed." they all
  # run at the player (4 again). The totem's generators name their runners' type, 300.
  awk '
    function flush(   i, t) {
      for (t in made) print "benchmark: arena " cur " generators produce type " t ": " made[t] " creatures"
      for (i = 1; i <= n; i++) print "benchmark: arena " cur " creature " ser[i] ": states" st[ser[i]]
      n = 0; split("", st); split("", cnt); split("", made)
      if (cur != "") done[cur] = 1
      cur = ""
    }
    $3 == "built:" {
      if (!prev) flush()
      if ($5 == 1613) cur = "7400"; else if ($5 == 1104) cur = "7401"; else if ($5 == 1105) cur = "7501"
    }
    { prev = $3 == "built:" }
    cur != "" && !(cur in done) && $3 == "produces" { made[$4]++ }
    cur != "" && !(cur in done) && $3 == "state" && $4 == "-1" && $6 == "2" && n < 4 { ser[++n] = $2; st[$2] = ""; next }
    cur != "" && ($2 in st) && $3 == "state" && cnt[$2]++ < 5 { st[$2] = st[$2] " " $4 "->" $6 " at " $9 }
    END { flush() }' "$run/bench-actors.log"
fi
# Built-in demos 5 and 6 in the wide arenas: 7601 (the giant's entry cut-scene 200, its first
# states and the pickups it drops around the arena, each appearing in effect 285; the player
# shoots the plates off both its arms, and it leaves stage 0 through cut-scene 210 into its rain,
# effect 274) and 7602 (the last boss, its "Vorgath" meter, the doors 202 and 203 opening and the
# minions of its first wave, which the player shoots down; the boss then fights, and the player's
# shots break one of its wings); the levels' loads and draw counts, the first state changes of the
# giant and the boss.
grep -E '^Level [0-9]+ "sample (giant|final) arena" (loaded|frame)|^Cinema [0-9]+: key 2[01]0' "$run/bench.log" |
  sed 's/^/benchmark: /' | head -7 || true
if [ -f "$run/bench-actors.log" ]; then
  # Serials are reused from level to level: each list runs from the boss's (or the devices') first
  # build to the next build of the same serial.
  for t in 1102 1107; do
    awk -v t="$t" '
      $3 == "built:" && $5 == t && $7 == 1 && s == "" { s = $2; next }
      s != "" && $3 == "built:" && $2 == s { exit }
      s != "" && $2 == s && $3 == "state" && n++ < 10 { list = list " " $4 "->" $6 }
      END { if (s != "") print "benchmark: boss type " t " (actor " s "): states" list }' "$run/bench-actors.log"
  done
  # The last boss's break: the hits it took, the roar (16) that starts its roar sound script (a
  # cry from one table, then the tail's cries from another, in the benchmark's WAV) and the
  # regrowing (2: its break cry 10105 and regrow loop 15137) until the part is back.
  awk '
    $3 == "built:" && $5 == 1107 && $7 == 1 && s == "" { s = $2; next }
    s != "" && $3 == "built:" && $2 == s { exit }
    s != "" && $2 == s && $3 == "damage:" { hits++ }
    s != "" && $2 == s && $3 == "state" && $6 == 16 && roar == "" { roar = $9 }
    s != "" && $2 == s && $3 == "state" && $4 == 2 && regrown == "" { regrown = $9 }
    END {
      if (s == "") exit
      if (roar == "") { print "benchmark: the last boss (actor " s ") broke no part (" hits + 0 " hits)"; exit }
      print "benchmark: the last boss (actor " s ") took " hits + 0 " hits; a wing broke: it roared at frame " roar \
        " (its roar sound script, then the tail script) and regrew the part by frame " regrown
    }' "$run/bench-actors.log"
  # The giant's fight in the benchmark: each plate's pool emptied by the shots (7 or 8), the way
  # into stage 1 (9, cut-scene 210, then 10) and its rain (16), with their frames.
  awk '
    $3 == "built:" && $5 == 1102 && $7 == 1 && s == "" { s = $2; next }
    s != "" && $3 == "built:" && $2 == s { exit }
    s != "" && $2 == s && $3 == "state" && $6 ~ /^(7|8|9|10|16)$/ && n++ < 10 { list = list " " $4 "->" $6 " at " $9 }
    END { if (s != "") print "benchmark: the giant'"'"'s plates and stage 1 (7, 8: a plate'"'"'s pool emptied; 9, 10: into stage 1; 16: its rain):" list }' \
    "$run/bench-actors.log"
  awk '
    $3 == "built:" && $5 == 1650 && !closed { d[$2] = 1; next }
    length(d) && $3 != "built:" { closed = 1 }
    closed && $3 == "built:" && ($2 in d) { done = 1 }
    !done && ($2 in d) && $3 == "state" && $4 != "-1" && n++ < 8 { list = list (n > 1 ? "; " : " ") $2 " " $4 "->" $6 " at " $9 }
    END { if (length(d)) print "benchmark: the last arena'"'"'s devices 200-204 (the bursts, then the doors for the minions):" list }' \
    "$run/bench-actors.log"
fi
# The benchmark's sound (the built-in demos' effects, the fights' among them) beside its frames.
if [ -f "$bench/sound.wav" ]; then
  bytes=$(stat -c %s "$bench/sound.wav")
  echo "benchmark sound: $root/$bench/sound.wav ($(awk -v b="$bytes" 'BEGIN { printf "%.1f", (b - 44) / 88200 }') s)"
fi
if [ -f build/src/app/errorlog.txt ]; then
  cp build/src/app/errorlog.txt "$run/errorlog.txt"
  echo "crash report: $root/$run/errorlog.txt"
fi
# The display going away under the game: on a virtual display of its own (where the machine has
# Xvfb) whose server starts over whenever its last client leaves, as a session's own server does,
# the game opens its desktop window (it keeps its one connection from its start), plays in it for a
# few seconds, then the display's server is killed; the game says which display went away, quits as
# its own exit does (QuitApp, the settings saved) and ends with 1, writing no crash report. Started
# again on that display, which no server answers now, the game says so and plays headless.
if command -v Xvfb >/dev/null; then
  gone=$run/display-gone
  fresh_copy "$gone"
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  disown "$xvfb"   # its end by the kill below is the point, not news
  read -r -t 30 -u "$displayfd" number || number=""
  exec {displayfd}>&-
  if [ -n "$number" ]; then
    (cd "$gone" && DISPLAY=":$number" ULMAR2_VIDEO=SDL SDL_AUDIODRIVER=dummy ULMAR2_INSTANCE="-gone-$$" \
      timeout -k 5 120 "$root/build/src/app/ulmar2" -SkipConfig >ulmar2.log 2>&1) &
    game=$!
    sleep 6
    kill -KILL "$xvfb" 2>/dev/null || true
    gone_status=0
    wait "$game" || gone_status=$?
    echo "display gone (exit code $gone_status): $root/$gone/ulmar2.log"
    grep -E "desktop window|went away|QuitApp|frames shown" "$gone/ulmar2.log" | sed 's/^/  /' || true
    grep -q "3DSHADOWS" "$gone/ulmar2.ini" && echo "  settings saved: $root/$gone/ulmar2.ini"
    [ -f "$gone/errorlog.txt" ] && echo "  crash report: $root/$gone/errorlog.txt"
    dead_status=0
    (cd "$gone" && DISPLAY=":$number" ULMAR2_VIDEO=SDL ULMAR2_FRAMES=30 ULMAR2_INSTANCE="-gone-$$" \
      timeout -k 5 120 "$root/build/src/app/ulmar2" -SkipConfig >ulmar2-again.log 2>&1) || dead_status=$?
    echo "started again on the dead display (exit code $dead_status): $root/$gone/ulmar2-again.log"
    grep -E "does not answer|desktop window" "$gone/ulmar2-again.log" | sed 's/^/  /' || true
  fi
  kill -KILL "$xvfb" 2>/dev/null || true
fi
echo "game manager: $root/$gm (integrated.log, master.log, listing.log)"
grep -m1 "Startup successful" "$gm/integrated.log" || true
grep -m2 "^master: " "$gm/master.log" | tail -1 || true
grep -m1 "validated\|failed validation" "$gm/master.log" || true
grep -m1 "^listing: chose" "$gm/listing.log" || echo "listing: exit code $listing_status"
cat "$gm/gspylite.cfg" 2>/dev/null || true
echo "launcher join (exit code $join_status): $root/$gm/connect_log.txt, pages in $root/$gm/pages"
grep -E "Spawning|Connect string|HostName =|Permission answer" "$gm/connect_log.txt" 2>/dev/null | sed 's/^/  /' || true
# The character page of the joined game: the menu model the page started, and the frames showing it.
grep -m2 "^Menu model" "$gm/ulmar2.log" | sed 's/^/  /' || echo "  no menu model started"
echo "  frames of the joined game: $(find "$gm/frames" -name '*.png' | wc -l) PNG files in $root/$gm/frames"
exit "$status"
