#!/usr/bin/env bash
# check_includes_test.sh -- feeds scripts/check_includes.sh a small tree with one bad include of
# each kind and expects a failure naming each; then the same tree without them must pass.
set -u
check=${1:?usage: check_includes_test.sh path/to/check_includes.sh}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
src=$tree/src
mkdir -p "$src"/{platform/kernel,base,data,render,game,world,actors,player,menus,multiplayer,launcher,audio,input,pads,net,shell,app,text} "$tree/drivers"

# A tree that keeps every rule.
echo '#pragma once' > "$src/platform/kernel/kernel.h"
printf '#pragma once\n#include "platform/kernel/kernel.h"\n' > "$src/base/base.h"
printf '#include "base/base.h"\n#include "text/text.h"\n' > "$src/data/data.h"
printf '#include "data/data.h"\n#include "drivers/gfxdll.h"\n#include "drivers/dlformat.h"\n' > "$src/render/render.h"
echo '#pragma once' > "$src/text/text.h"
printf '#include "render/render.h"\n#include "world/world.h"\n#include "world/public.h"\n' > "$src/game/game.h"
echo 'public.h' > "$src/world/public-headers.txt"
echo '#pragma once' > "$src/world/world.h"
echo '#pragma once' > "$src/world/public.h"
echo '#pragma once' > "$src/world/internal.h"
echo '#pragma once' > "$src/menus/menus.h"
printf '#include "menus/menus.h"\n#include "world/world.h"\n' > "$src/player/player.h"
printf '#include "world/world.h"\n#include "render/render.h"\n' > "$src/world/level.cpp"
printf '#include "game/game.h"\n#include "world/world.h"\n' > "$src/shell/shell.h"
# The services include each other and the layers below; the game and the gameplay include them.
for f in actors multiplayer launcher audio input pads net; do echo '#pragma once' > "$src/$f/$f.h"; done
printf '#include "input/input.h"\n#include "render/render.h"\n' > "$src/audio/mixer.cpp"
printf '#include "audio/audio.h"\n#include "pads/pads.h"\n' > "$src/input/keys.cpp"
printf '#include "net/net.h"\n#include "data/data.h"\n' > "$src/pads/rumble.cpp"
printf '#include "audio/audio.h"\n#include "input/input.h"\n#include "pads/pads.h"\n' > "$src/game/services.cpp"
printf '#include "net/net.h"\n#include "world/world.h"\n#include "audio/audio.h"\n' > "$src/multiplayer/session.cpp"
printf '#include "actors/actors.h"\n#include "audio/audio.h"\n' > "$src/world/objects.cpp"
printf '#include "shell/shell.h"\n' > "$src/app/main.cpp"

status=0
if ! out=$(bash "$check" "$tree" 2>&1); then
  echo "a tree that keeps every rule was refused:"
  echo "$out"
  status=1
fi

# Writes line into file of the tree, expects the check to fail with a report line that starts
# with prefix and holds words, then takes the file away.
expect_refused() {
  local file=$1 line=$2 prefix=$3 words=$4 out code
  mkdir -p "$(dirname "$src/$file")"
  printf '%s\n' "$line" > "$src/$file"
  out=$(bash "$check" "$tree" 2>&1)
  code=$?
  if [ $code -eq 0 ] || ! grep -F "$prefix" <<<"$out" | grep -qF "$words"; then
    echo "$file ($line): expected a failure naming it ($words), got exit $code:"
    echo "$out"
    status=1
  fi
  rm "$src/$file"
}

# One bad include of each kind, with the words the report must hold.
bad=(
  "base/bad.cpp|data/data.h|layers before it"
  "data/bad.cpp|render/render.h|layers before it"
  "render/bad.cpp|world/world.h|layers before it"
  "render/other.cpp|drivers/record.h|layers before it"
  "platform/kernel/bad.cpp|base/base.h|layers before it"
  "text/bad.cpp|base/base.h|text includes none"
  "game/bad.cpp|world/internal.h|internal to src/world"
  "world/bad.cpp|shell/shell.h|shell is the top"
  "world/players.cpp|player/player.h|world includes none of player, menus, game and multiplayer"
  "world/menus.cpp|menus/menus.h|world includes none of player, menus, game and multiplayer"
  "world/loop.cpp|game/game.h|world includes none of player, menus, game and multiplayer"
  "world/session.cpp|multiplayer/multiplayer.h|world includes none of player, menus, game and multiplayer"
  "audio/listener.cpp|world/world.h|the services (audio, input, pads, net) include none of"
  "audio/volumes.cpp|game/game.h|the services (audio, input, pads, net) include none of"
  "audio/menus.cpp|menus/menus.h|the services (audio, input, pads, net) include none of"
  "input/chat.cpp|multiplayer/multiplayer.h|the services (audio, input, pads, net) include none of"
  "input/settings.cpp|launcher/launcher.h|the services (audio, input, pads, net) include none of"
  "pads/look.cpp|player/player.h|the services (audio, input, pads, net) include none of"
  "pads/creatures.cpp|actors/actors.h|the services (audio, input, pads, net) include none of"
  "net/session.cpp|multiplayer/multiplayer.h|the services (audio, input, pads, net) include none of"
  "net/bad.h|game/game.h|the services (audio, input, pads, net) include none of"
  "game/other.cpp|app/main.h|app is the top"
  "game/desk.cpp|SDL.h|desktop library"
)
for row in "${bad[@]}"; do
  IFS='|' read -r file include words <<<"$row"
  expect_refused "$file" "#include \"$include\"" "$file: includes $include" "$words"
done

# Stand-ins of the system's own code: a provisional file, and a call of the stand-ins' call log.
expect_refused world/provisional_events.cpp "" "world/provisional_events.cpp:" "provisional file"
expect_refused game/gamestate.cpp 'StandInNote("ActorSetState", 1);' "game/gamestate.cpp:" "call log"
expect_refused actors/runtime.cpp '#include "base/standin.h"' "actors/runtime.cpp:" "call log"
[ $status -eq 0 ] && echo "include check: every kind of bad include and every stand-in is refused by name"
exit $status
