#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer harness for SECONDS each
# (default 60), at most FUZZ_JOBS (default 6) at a time, then prints per
# target the executions, the coverage at start and end, the corpus growth and
# any finding (crash, leak, timeout, out-of-memory).
#
#   tools/fuzz.sh [SECONDS] [TARGET...]      e.g. tools/fuzz.sh 600, tools/fuzz.sh 30 png_text json
#
# Corpora live in build/fuzz/corpus/TARGET and grow from run to run; seeds are
# made afresh in build/fuzz/seeds/TARGET from samples/, the shared image corpus,
# fuzz/seeds/TARGET and the kept crashers in tests/fuzz/TARGET. Findings are
# written to build/fuzz/findings/TARGET/. Exits non-zero on any finding or when
# a harness does not build.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-6}
out=build/fuzz
corpus_dir=$root/../shared/corpus

bash tools/setup.sh || exit 1
mkdir -p build
if ! { cmake --preset fuzz >build/fuzz-configure.log 2>&1 &&
    cmake --build --preset fuzz >build/fuzz-build.log 2>&1; }; then
    tail -n 40 build/fuzz-configure.log build/fuzz-build.log
    echo "fuzz: build failed"
    exit 1
fi

if (($#)); then
    targets=("$@")
else
    targets=()
    for exe in "$out"/fuzz/*_fuzzer; do
        [[ -x "$exe" ]] && targets+=("$(basename "$exe" _fuzzer)")
    done
fi

# Seeds: metadata-only copies of the images and the texts they carry, then the
# hand-written seeds and the kept crashers.
rm -rf "$out/seeds"
mkdir -p "$out/seeds"
images=(samples/* tests/imaging/fixtures/*)
if [[ -d "$corpus_dir" ]]; then
    images+=("$corpus_dir"/*.png "$corpus_dir"/*.jpg "$corpus_dir"/*.jpeg "$corpus_dir"/*.webp)
else
    echo "fuzz: no corpus folder $(realpath -m "$corpus_dir"); seeds come from samples/ and tests/ only"
fi
[[ -x "$out/fuzz/fuzz_seeds" ]] && "$out/fuzz/fuzz_seeds" "$out/seeds" "${images[@]}" >/dev/null
# Small real WebP files (still, lossless, alpha, animated) for the decoder.
tiny=$out/seeds/decode_webp
mkdir -p "$tiny"
if command -v cwebp >/dev/null && command -v img2webp >/dev/null && command -v convert >/dev/null; then
    convert -size 7x5 gradient:red-blue "$out/seeds/a.png" 2>/dev/null &&
        convert -size 7x5 xc:none -fill '#00ff0080' -draw 'rectangle 1,1 4,3' "$out/seeds/b.png" 2>/dev/null &&
        cwebp -quiet -q 50 "$out/seeds/a.png" -o "$tiny/lossy.webp" &&
        cwebp -quiet -lossless "$out/seeds/b.png" -o "$tiny/lossless-alpha.webp" &&
        cwebp -quiet -q 50 -alpha_q 50 "$out/seeds/b.png" -o "$tiny/lossy-alpha.webp" &&
        img2webp -loop 2 -d 40 -lossy "$out/seeds/a.png" -d 60 -lossless "$out/seeds/b.png" -o "$tiny/animated.webp" >/dev/null 2>&1
    rm -f "$out/seeds/a.png" "$out/seeds/b.png"
fi
for f in samples/*.webp tests/imaging/fixtures/*.webp "$corpus_dir"/*.webp; do
    [[ -f "$f" && $(stat -c %s "$f") -le 262144 ]] && cp "$f" "$tiny/"
done
for t in "${targets[@]}"; do
    mkdir -p "$out/seeds/$t" "$out/corpus/$t" "$out/findings/$t"
    [[ -d fuzz/seeds/$t ]] && cp -r fuzz/seeds/"$t"/. "$out/seeds/$t/"
    [[ -d tests/fuzz/$t ]] && cp -r tests/fuzz/"$t"/. "$out/seeds/$t/"
done

dict_of() {
    case $1 in
    png_text) echo fuzz/png.dict ;;
    webp_user_comment | jpeg_exif | decode_webp) echo fuzz/exif.dict ;;
    read_image_metadata) echo fuzz/image.dict ;;
    json | favorite_file) echo fuzz/json.dict ;;
    webui_parameters) echo fuzz/webui.dict ;;
    novelai_comment) echo fuzz/novelai.dict ;;
    comfy_workflow) echo fuzz/comfy.dict ;;
    wildcard_references) echo fuzz/wildcard.dict ;;
    text) echo fuzz/text.dict ;;
    invokeai | fooocus | swarmui | json_user_comment | comfy_editor_workflow) echo fuzz/json_generators.dict ;;
    exif_ifd0) echo fuzz/exif.dict ;;
    stealth_png | stealth_bits) echo fuzz/stealth.dict ;;
    cbor | c2pa_manifest) echo fuzz/c2pa.dict ;;
    xmp) echo fuzz/xmp.dict ;;
    midjourney) echo fuzz/midjourney.dict ;;
    sidecar) echo fuzz/sidecar.dict ;;
    esac
}
max_len_of() {
    case $1 in
    png_text | webp_user_comment | jpeg_exif | read_image_metadata | decode_webp | exif_ifd0 | stealth_png) echo 262144 ;;
    *) echo 65536 ;;
    esac
}

run_one() {
    local t=$1 exe=$out/fuzz/${1}_fuzzer dict args=()
    dict=$(dict_of "$t")
    [[ -n "$dict" && -f "$dict" ]] && args+=("-dict=$dict")
    rm -f "$out/findings/$t"/*
    "$exe" "${args[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len_of "$t")" -print_final_stats=1 \
        -artifact_prefix="$out/findings/$t/" "$out/corpus/$t" "$out/seeds/$t" >"$out/findings/$t.log" 2>&1
    echo $? >"$out/findings/$t.rc"
}

echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
    if [[ ! -x "$out/fuzz/${t}_fuzzer" ]]; then
        echo "fuzz: no harness named $t"
        exit 1
    fi
    run_one "$t" &
    running=$((running + 1))
    if ((running >= jobs)); then
        wait -n
        running=$((running - 1))
    fi
done
wait

status=0
printf '%-22s %12s %16s %8s %8s  %s\n' target executions "coverage" new corpus finding
for t in "${targets[@]}"; do
    log=$out/findings/$t.log
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1)
    start=$(grep -m1 -E 'INITED|INFO: A corpus is not provided' "$log" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*')
    end=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]*' | tail -n 1 | grep -o '[0-9]*')
    units=$(grep -E '^#[0-9]+' "$log" | grep -o 'corp: [0-9]*' | tail -n 1 | grep -o '[0-9]*')
    rc=$(cat "$out/findings/$t.rc")
    finding=none
    artifacts=$(ls "$out/findings/$t" 2>/dev/null | grep -E '^(crash|leak|timeout|oom)-' || true)
    if [[ "$rc" != 0 || -n "$artifacts" ]]; then
        finding="exit $rc ${artifacts:+($(echo $artifacts))}; see $log"
        status=1
    fi
    printf '%-22s %12s %16s %8s %8s  %s\n' "$t" "${execs:-?}" "${start:-?} -> ${end:-?}" \
        "+$(( ${end:-0} - ${start:-0} ))" "${units:-?}" "$finding"
done
for t in "${targets[@]}"; do
    if [[ "$(cat "$out/findings/$t.rc")" != 0 ]]; then
        echo "== $t"
        grep -E -A12 '^==[0-9]+==ERROR|runtime error|fuzz invariant|unexpected error|Test unit written' "$out/findings/$t.log" | head -40
    fi
done
exit $status
