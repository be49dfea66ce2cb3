#!/usr/bin/env bash
# An hour of use in fast motion (bench/long_use_win.cpp) under Wine: builds the
# Windows benchmarks and runs the long-use program, printing its series of
# resource counts and resident memory. Not part of tools/test.sh or CI.
#
# Usage: tools/long-use.sh [OPENS VIEWER_CYCLES FAVORITE_OPERATIONS]   (defaults 5000 1000 5000)
# Environment: TARNWICK_BENCH_WIN_BUILD (default build/bench-win), TARNWICK_BENCH_JOBS (default 4).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
win_build=${TARNWICK_BENCH_WIN_BUILD:-build/bench-win}
jobs=${TARNWICK_BENCH_JOBS:-4}

bash tools/setup.sh
mkdir -p build
echo "== long use: Windows build ($win_build)"
cmake --preset windows -B "$win_build" -DTARNWICK_BENCH=ON -DTARNWICK_TESTS=OFF \
    >"$win_build.configure.log" 2>&1 || { tail -n 40 "$win_build.configure.log"; exit 1; }
cmake --build "$win_build" -j"$jobs" --target tarnwick-bench-long-use >"$win_build.build.log" 2>&1 ||
    { tail -n 60 "$win_build.build.log"; exit 1; }

# Deleted favorites go to Wine's trash, $XDG_DATA_HOME/Trash: a folder of this
# run, removed afterwards, instead of the user's own.
data_home=$(mktemp -d)
trap 'rm -rf "$data_home"' EXIT
export XDG_DATA_HOME=$data_home
echo "== long use: running (machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo), $(wine --version 2>/dev/null))"
run=(bash tools/wine-exec.sh "$win_build/bench/tarnwick-bench-long-use.exe" "$@")
if [[ -z "${DISPLAY:-}" ]]; then
    xvfb-run -a -s "-screen 0 1600x1200x24" "${run[@]}"
else
    "${run[@]}"
fi
