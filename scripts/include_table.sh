#!/usr/bin/env bash
# include_table.sh -- prints which game folders of src/ include which, the number of include
# edges between them and the pairs that include each other.
#
# Usage: include_table.sh [project root]. One line per game folder ("folder: the game folders it
# includes"), then "edges: N of M" and one line per pair of folders that include each other.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src" || exit 2
games="pads game world actors player input audio menus launcher net multiplayer"
pattern=$(echo $games | tr ' ' '|')

# The game folders that folder $1 includes, one a line.
includes_of() {
  grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$1" --include='*.cpp' --include='*.h' |
    sed -E 's/.*"([a-z]+)\//\1/' | sort -u | grep -xE "$pattern" | grep -vx "$1"
}

declare -A edge
count=0
for f in $games; do
  inc=$(includes_of "$f" | tr '\n' ' ')
  echo "$f: ${inc:-(none)}"
  for g in $inc; do
    edge[$f.$g]=1
    count=$((count + 1))
  done
done
n=$(echo $games | wc -w)
echo "edges: $count of $((n * (n - 1)))"
pairs=0
set -- $games
for f in $games; do
  shift
  for g in "$@"; do
    if [ -n "${edge[$f.$g]:-}" ] && [ -n "${edge[$g.$f]:-}" ]; then
      echo "pair: $f <-> $g"
      pairs=$((pairs + 1))
    fi
  done
done
echo "pairs that include each other: $pairs"
