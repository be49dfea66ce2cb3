#!/usr/bin/env bash
# Installs what is missing, builds both presets and runs every test: the native
# ones directly (ASan/UBSan), the Windows ones under Wine inside a virtual X
# server. Exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# TARNWICK_JOBS caps the compile jobs when several checkouts build on one machine.
jobs=${TARNWICK_JOBS:-$(nproc)}
start=$SECONDS
# Each step line carries the seconds since the start, so a slow step shows.
step() { echo "== [$((SECONDS - start))s] $*"; }

step "setup: install what is missing"
bash tools/setup.sh || exit 1

status=0
mkdir -p build

step "native: configure and build"
if cmake --preset native >build/native-configure.log 2>&1 &&
    cmake --build --preset native -j"$jobs" >build/native-build.log 2>&1; then
    step "native: tests"
    ctest --preset native || status=1
else
    tail -n 60 build/native-configure.log build/native-build.log
    status=1
fi

# The optimised tarnwick-info users install (tools/install-info.sh) must print
# exactly what the sanitizer build prints over the samples and the corpus.
step "release: build and install tarnwick-info, compare with the native build"
release_bin=build/release/prefix/bin/tarnwick-info
corpus=$root/../shared/corpus
smoke_inputs=(samples)
[[ -d $corpus ]] && smoke_inputs+=("$corpus")
if bash tools/install-info.sh build/release/prefix >build/release.log 2>&1; then
    "$release_bin" --json -r -j 8 "${smoke_inputs[@]}" >build/release-smoke.jsonl
    build/native/tarnwick-info --json -r -j 1 "${smoke_inputs[@]}" >build/native-smoke.jsonl
    if ldd "$release_bin" | grep -q asan; then
        echo "release: $release_bin is linked with AddressSanitizer"
        status=1
    elif ! cmp -s build/release-smoke.jsonl build/native-smoke.jsonl || [[ ! -s build/release-smoke.jsonl ]]; then
        echo "release: tarnwick-info output differs from the native build (build/release-smoke.jsonl)"
        status=1
    else
        echo "release: $(wc -l <build/release-smoke.jsonl) records identical"
    fi
else
    tail -n 40 build/release.log
    status=1
fi

step "windows: configure and build"
if cmake --preset windows >build/windows-configure.log 2>&1 &&
    cmake --build --preset windows -j"$jobs" >build/windows-build.log 2>&1; then
    step "windows: tests under Wine"
    xvfb-run -a -s "-screen 0 1600x1200x24" bash tools/wine-ctest.sh build/windows --preset windows || status=1
else
    tail -n 60 build/windows-configure.log build/windows-build.log
    status=1
fi

# A few seconds per libFuzzer harness: catches a harness that no longer builds
# or a reader that crashes on its seeds. Long campaigns: tools/fuzz.sh SECONDS.
step "fuzz: smoke"
bash tools/fuzz.sh 5 || status=1
step "done: $([[ $status -eq 0 ]] && echo all passed || echo FAILED)"
exit $status
