#!/usr/bin/env bash
# Builds the benchmarks and runs them all, printing one table of medians and
# ratios (see bench/run.py). Not part of tools/test.sh or CI: a full run takes
# several minutes and wants a quiet machine.
#
# Usage: tools/bench.sh [--no-wine] [--huge] [--runs N] [--only read,json,json-memory,cli,folder,tree,slow,preview,memory,stealth,wine,favorites,archive,archive-walk,archive-window,bytes,ifd0,browse,packed]
#   (--only archive-1m, never run by default: 1,000,000 images, about 4 GB of fixtures written and indexed once)
#   --no-wine  skip the Windows build and the two figures measured under Wine
#   --huge     also write the 16383 x 16383 WebP and measure the preview's peak memory
# Environment: TARNWICK_BENCH_BUILD (default build/bench), TARNWICK_BENCH_WIN_BUILD
# (default build/bench-win), TARNWICK_BENCH_JOBS (default 4).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${TARNWICK_BENCH_BUILD:-build/bench}
win_build=${TARNWICK_BENCH_WIN_BUILD:-build/bench-win}
jobs=${TARNWICK_BENCH_JOBS:-4}

wine=1
pass=()
while (($#)); do
    case $1 in
    --no-wine) wine=0 ;;
    *) pass+=("$1") ;;
    esac
    shift
done

bash tools/setup.sh
mkdir -p build

echo "== bench: configure and build ($build)"
cmake --preset bench -B "$build" >"$build.configure.log" 2>&1 || { tail -n 40 "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$jobs" --target tarnwick-bench-all >"$build.build.log" 2>&1 ||
    { tail -n 60 "$build.build.log"; exit 1; }

args=(--build "$build")
if ((wine)); then
    echo "== bench: Windows build ($win_build)"
    if cmake --preset windows -B "$win_build" -DTARNWICK_BENCH=ON -DTARNWICK_TESTS=OFF \
        >"$win_build.configure.log" 2>&1 &&
        cmake --build "$win_build" -j"$jobs" --target tarnwick-bench-all >"$win_build.build.log" 2>&1; then
        args+=(--win-build "$win_build")
    else
        tail -n 40 "$win_build.configure.log" "$win_build.build.log" 2>/dev/null
        echo "bench: the Windows build failed; the Wine figures are skipped" >&2
    fi
fi

echo "== bench: running (ratios against references measured in this run)"
if ((wine)) && [[ " ${args[*]} " == *" --win-build "* ]] && [[ -z "${DISPLAY:-}" ]]; then
    # The window benchmark needs an X server; run the whole table inside one.
    exec xvfb-run -a -s "-screen 0 1600x1200x24" python3 bench/run.py "${args[@]}" "${pass[@]}"
fi
exec python3 bench/run.py "${args[@]}" "${pass[@]}"
