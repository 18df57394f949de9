#!/usr/bin/env bash
# check_includes.sh -- fails when a source file includes what its folder may not.
#
# The layers: platform < base < data < render. A file of one of these folders includes only its
# own folder and the folders before it (render may also include the drivers' two contract
# headers, drivers/gfxdll.h and drivers/dlformat.h), so the foundation never depends on the game.
# text (the editions' tables) includes none of our folders, and any folder may include it.
# shell and app are the top: no other folder includes them.
# Every other folder (game, pads and the subsystems) may include the bottom four and each other,
# but for two rules. The services (audio, input, pads, net) sit below the gameplay: they include
# none of world, actors, player, multiplayer, menus, game and launcher; what they read and ask of
# the game comes through their own records (audio/audiohooks.h, input/inputhooks.h,
# pads/padhooks.h), which the game fills at the program's start. And world includes none of
# player, menus, game and multiplayer: what the world asks of the players, the menus, the sessions
# and the frame loop comes through the record of world/worldhooks.h, which the game fills in its
# one-time set-up.
# Across folders, a file reaches another folder only through src/<other>/<other>.h or a header
# named in src/<other>/public-headers.txt; every header of src/platform is open.
# The desktop library (SDL) is included only by src/platform/devices and src/platform/sound (and
# by the desktop driver, outside src/): the game never sees it.
#
# No stand-in of the system's own code lives in src/: no file is named provisional_*, and nothing
# there declares, calls or includes the stand-ins' call log (StandInNote, base/standin.h); the call
# log that tests read of their seams lives in tests/support/.
#
# Usage: check_includes.sh [project root]. Prints one line per broken rule, naming the file, the
# include and the rule; exits 1 if there is any.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src" || exit 2

# Rank of a layered folder; empty for the others.
layer_rank() {
  case $1 in
    platform) echo 0 ;;
    base) echo 1 ;;
    data) echo 2 ;;
    render) echo 3 ;;
    *) echo "" ;;
  esac
}

status=0
report() {
  echo "$1: includes $2, $3"
  status=1
}

while IFS= read -r -d '' file; do
  own=${file%%/*}
  own_rank=$(layer_rank "$own")
  while IFS= read -r target; do
    other=${target%%/*}
    [ "$other" = "$target" ] && continue          # same-folder include
    [ "$other" = "$own" ] && continue
    if [ "$own" = "text" ]; then
      report "$file" "$target" "but text includes none of the other folders"
      continue
    fi
    if [ ! -d "$other" ]; then
      # Outside src/: only render may reach the drivers' contract headers.
      if [ -n "$own_rank" ]; then
        if [ "$own" = "render" ] && { [ "$target" = "drivers/gfxdll.h" ] || [ "$target" = "drivers/dlformat.h" ]; }; then
          continue
        fi
        report "$file" "$target" "but $own includes only its own folder and the layers before it"
      fi
      continue
    fi
    [ "$other" = "text" ] && continue
    if [ "$other" = "shell" ] || [ "$other" = "app" ]; then
      if ! { [ "$own" = "app" ] && [ "$other" = "shell" ]; }; then
        report "$file" "$target" "but $other is the top: no other folder includes it"
        continue
      fi
    fi
    case $own in
      audio | input | pads | net)
        case $other in
          world | actors | player | multiplayer | menus | game | launcher)
            report "$file" "$target" "but the services (audio, input, pads, net) include none of world, actors, player, multiplayer, menus, game and launcher: the game hands them what they need (their hooks records)"
            continue
            ;;
        esac
        ;;
      world)
        case $other in
          player | menus | game | multiplayer)
            report "$file" "$target" "but world includes none of player, menus, game and multiplayer: the game hands it what it needs (world/worldhooks.h)"
            continue
            ;;
        esac
        ;;
    esac
    if [ -n "$own_rank" ]; then
      other_rank=$(layer_rank "$other")
      if [ -z "$other_rank" ] || [ "$other_rank" -gt "$own_rank" ]; then
        report "$file" "$target" "but $own includes only its own folder and the layers before it (platform < base < data < render)"
        continue
      fi
    fi
    [ "$other" = "platform" ] && continue
    rest=${target#*/}
    [ "$rest" = "$other.h" ] && continue
    if [ -f "$other/public-headers.txt" ] && grep -qxF "$rest" "$other/public-headers.txt"; then
      continue
    fi
    report "$file" "$target" "which is internal to src/$other"
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
  case $file in
    platform/devices/* | platform/sound/*) ;;
    *)
      sdl=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]((SDL2\/)?SDL[^">]*)[">].*/\1/p' "$file" | head -1)
      if [ -n "$sdl" ]; then
        report "$file" "$sdl" "but only src/platform/devices and src/platform/sound use the desktop library"
      fi
      ;;
  esac
done < <(find . \( -name '*.cpp' -o -name '*.h' \) -print0 | sed -z 's|^\./||' | sort -z)

# Stand-ins of the system's own code.
while IFS= read -r -d '' file; do
  echo "$file: a provisional file, but no stand-in of the system's own code lives in src/"
  status=1
done < <(find . -name 'provisional_*' -print0 | sed -z 's|^\./||' | sort -z)
while IFS= read -r line; do
  echo "${line%%:*}: uses the stand-ins' call log, but no stand-in of the system's own code lives in src/"
  status=1
done < <(grep -rlE 'StandInNote|base/standin\.h' --include='*.cpp' --include='*.h' . | sed 's|^\./||' | sort)
[ $status -eq 0 ] && echo "include rules: every include is allowed, and no stand-in is left"
exit $status
