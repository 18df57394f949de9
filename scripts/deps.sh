#!/usr/bin/env bash
# deps.sh [build|fuzz|all] -- installs what the build, the tests, the benchmarks and the fuzzers
# need and is missing. As root on a Debian-like machine it installs the packages with apt-get;
# otherwise it prints the exact command to run and fails. Nothing happens when all is there.
#   build: compilers, CMake, Ninja, GoogleTest, GoogleMock, Google Benchmark, libpng, zlib, SDL2, Xlib,
#          and for the desktop tests a virtual display (Xvfb) with xdotool and xwd
#   fuzz:  clang and its libFuzzer runtime
#   all:   both (the default)
set -euo pipefail
want=${1:-all}

need=()
if [ "$want" = build ] || [ "$want" = all ]; then
  command -v g++ >/dev/null || need+=(g++)
  command -v cmake >/dev/null || need+=(cmake)
  command -v ninja >/dev/null || need+=(ninja-build)
  command -v git >/dev/null || need+=(git)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  [ -f /usr/include/png.h ] || need+=(libpng-dev)
  [ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
  command -v pkg-config >/dev/null || need+=(pkg-config)
  [ -f /usr/include/SDL2/SDL.h ] || need+=(libsdl2-dev)
  [ -f /usr/include/X11/Xlib.h ] || need+=(libx11-dev)
  command -v Xvfb >/dev/null || need+=(xvfb)
  command -v xdotool >/dev/null || need+=(xdotool)
  command -v xwd >/dev/null || need+=(x11-apps)
fi
if [ "$want" = fuzz ] || [ "$want" = all ]; then
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    need+=(libclang-rt-dev)
fi

[ ${#need[@]} -eq 0 ] && exit 0

command="apt-get update -q && apt-get install -y -q --no-install-recommends ${need[*]}"
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "Missing packages: ${need[*]}" >&2
  echo "Install them (as root, on a Debian-like machine) with:" >&2
  echo "  $command" >&2
  exit 1
fi
echo "Installing: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${need[@]}"
