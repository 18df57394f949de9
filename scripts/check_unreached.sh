#!/usr/bin/env bash
# check_unreached.sh [build-dir] -- fails when a routine of src/, servers/ or drivers/ is reached
# by no program and is not listed, with why it stays, in docs/unreached.txt; and when a line of
# that list names a routine that a program now reaches or that is gone.
#
# It reads a build whose every routine sits in a section of its own and whose programs and driver
# libraries were linked with --gc-sections, so the linker dropped every routine that nothing
# reachable from main() (or from a driver's exported operations) calls, directly or through a
# table. A routine that the folders' libraries define and no program keeps is unreached. The
# programs are unoptimised (-O0), so no routine is folded into its callers. Test programs and
# benchmarks in the build are not read: they reach what the game does not.
#
# With no build folder named, it makes its own in build-unreached/ (-O0, no tests, no benchmarks),
# reused next time. CI names build-tsan/ instead: scripts/test.sh configures it that way for the
# threaded suites, so only the programs' own few files and their links are added there.
#
# docs/unreached.txt holds one line per routine: its file, two spaces, the routine as this script
# prints it, " -- ", and why it stays. Lines starting with '#' and blank lines are skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=${1:-build-unreached}
# The programs and driver libraries: every target of these folders (the folder libraries come
# with them), built into a named build folder before they are read.
program_folders=(src/app src/text drivers servers tools/datagen tools/netcheck)
flags="-O0 -g0 -fno-inline -ffunction-sections -fdata-sections"
gc="-Wl,--gc-sections"
if [ $# -eq 0 ] || [ ! -f "$out/CMakeCache.txt" ]; then
  mkdir -p "$out"
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$gc" -DCMAKE_MODULE_LINKER_FLAGS="$gc" -DCMAKE_SHARED_LINKER_FLAGS="$gc" \
    -DULMAR_TESTS=OFF -DULMAR_BENCH=OFF "${launcher[@]}" >"$out/configure.log" 2>&1 ||
    { tail -20 "$out/configure.log"; exit 1; }
  cmake --build "$out" -j"${JOBS:-$(nproc)}" >"$out/build.log" 2>&1 || { tail -20 "$out/build.log"; exit 1; }
elif ! grep -q -- "--gc-sections" "$out/CMakeCache.txt" 2>/dev/null; then
  echo "check_unreached: $out was not configured with every routine in a section of its own and --gc-sections" >&2
  exit 2
else
  targets=()
  for folder in "${program_folders[@]}"; do targets+=("$folder/all"); done
  cmake --build "$out" -j"${JOBS:-$(nproc)}" --target "${targets[@]}" >"$out/unreached-build.log" 2>&1 ||
    { tail -20 "$out/unreached-build.log"; exit 1; }
fi

python3 - "$out" docs/unreached.txt <<'PY'
import os, re, subprocess, sys
out, listing = sys.argv[1], sys.argv[2]

def text_symbols(path, archive=False):
    args = ["nm", "-C", "--defined-only"] + (["-A"] if archive else []) + [path]
    res = subprocess.run(args, capture_output=True, text=True, errors="replace")
    for line in res.stdout.splitlines():
        if archive:  # "libx.a:member.cpp.o:0000000000000220 T Name(args)"
            head, _, rest = line.partition(" ")
            archive_name, member, address = (head.split(":") + ["", "", ""])[:3]
            where, parts = (archive_name, member), [address] + rest.split(" ", 1)
        else:
            where, parts = None, line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("T", "t", "W"):
            yield where, parts[2]

def skip(name):
    return (name.startswith(("std::", "__gnu_cxx::", "_GLOBAL__", "__static_initialization", "__cxx_global",
                             "void std::", "operator ", "__", "_fini", "_init", "_start", "main"))
            or "{lambda" in name or "::~" in name or "std::" in name.split("(")[0])

programs, archives = [], []
skipped = {os.path.join(out, folder) for folder in ("tests", "bench")}
for top, dirs, files in os.walk(out):
    if "CMakeFiles" in top or any(top == s or top.startswith(s + os.sep) for s in skipped):
        continue
    for f in files:
        p = os.path.join(top, f)
        if f.endswith(".a"):
            archives.append(p)
        elif f.endswith(".so") or (os.access(p, os.X_OK) and open(p, "rb").read(4) == b"\x7fELF"):
            programs.append(p)
kept = set()
for p in programs:
    kept.update(name for _, name in text_symbols(p))
sources = {}
for folder in ("src", "servers", "drivers"):
    for top, _, files in os.walk(folder):
        for f in files:
            sources.setdefault(f, os.path.join(top, f))
found = set()
for a in sorted(archives):
    if "datagen" in a or "test" in os.path.basename(a):
        continue
    for where, name in text_symbols(a, archive=True):
        if name in kept or skip(name):
            continue
        archive_name, member = where
        file = member[:-2] if member.endswith(".o") else member
        folder = os.path.basename(archive_name)[len("libulmar_"):-2]
        src = next((c for c in (f"src/{folder}/{file}", f"servers/{folder}/{file}", f"drivers/{folder}/{file}")
                    if os.path.exists(c)), sources.get(file, archive_name))
        found.add((src, name))

def key(file, routine):
    return file + "  " + re.sub(r"\s+", " ", routine.strip())

listed, status = {}, 0
for number, line in enumerate(open(listing, encoding="utf-8"), 1):
    line = line.rstrip("\n")
    if not line.strip() or line.startswith("#"):
        continue
    head, sep, why = line.rpartition(" -- ")
    file, _, routine = head.partition("  ")
    if not sep or not routine.strip() or not why.strip() or why.strip() == "TODO":
        print(f"{listing}:{number}: not 'file  routine -- why it stays': {line}")
        status = 1
        continue
    listed[key(file, routine)] = number

for file, name in sorted(found):
    if key(file, name) not in listed:
        print(f"unreached and not listed: {file}  {name}")
        status = 1
found_keys = {key(f, n) for f, n in found}
for k, number in sorted(listed.items(), key=lambda kv: kv[1]):
    if k not in found_keys:
        print(f"{listing}:{number}: listed, but reached by a program or gone: {k}")
        status = 1
print(f"{len(found)} routines reached by no program, {len(listed)} listed ({len(programs)} programs read)",
      file=sys.stderr)
sys.exit(status)
PY
