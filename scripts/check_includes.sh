#!/usr/bin/env bash
# check_includes.sh -- fails when a source folder includes another folder's internal header.
# A folder reaches another only through src/<other>/<other>.h or the headers named in
# src/<other>/public-headers.txt; every folder may use any header of src/platform.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src" || exit 2
status=0
while IFS= read -r -d '' file; do
  own=${file%%/*}
  while IFS= read -r line; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    other=${target%%/*}
    [ "$other" = "$target" ] && continue          # same-folder include
    [ -d "$other" ] || continue                   # not one of our folders
    [ "$other" = "$own" ] && continue
    [ "$other" = "platform" ] && continue
    rest=${target#*/}
    [ "$rest" = "$other.h" ] && continue
    if [ -f "$other/public-headers.txt" ] && grep -qxF "$rest" "$other/public-headers.txt"; then
      continue
    fi
    echo "$file: includes $target, which is internal to src/$other"
    status=1
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find . -path ./platform -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 | sed -z 's|^\./||')
[ $status -eq 0 ] && echo "include rules: every include is allowed"
exit $status
