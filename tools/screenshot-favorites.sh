#!/usr/bin/env bash
# Starts Tarnwick.exe in a Wine virtual desktop under a virtual X server on a
# small favorites library (a dozen favorites in three categories, two old
# templates and one unreadable file) and writes PNGs of the favorites tab,
# wide and narrow, and of the registration dialog opened over an image:
# OUT-wide.png, OUT-narrow.png, OUT-dialog.png.
# Usage: screenshot-favorites.sh OUT [IMAGE] [SECONDS]
# TARNWICK_BUILD_DIR selects the Windows build folder (default build/windows).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "$1")
image=$(realpath "${2:-$root/samples/webui-template-hires.png}")
wait_s=${3:-60}
build_dir=$(realpath "${TARNWICK_BUILD_DIR:-$root/build/windows}")
for exe in Tarnwick.exe tests/app/favorites_screenshot_driver.exe; do
    [[ -f "$build_dir/$exe" ]] || { echo "screenshot: $build_dir/$exe is not built" >&2; exit 1; }
done
source "$root/tools/wine-env.sh"
prepare_wine_prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# favorite FILE KIND ORIGIN_TYPE ORIGIN_LABEL UPDATED PROMPT_OR_TEXT [NEGATIVE]
favorite() {
    local file=$1 kind=$2 type=$3 label=$4 updated=$5 body=$6 negative=${7:-}
    mkdir -p "$(dirname "$work/fav/$file")"
    if [[ $kind == prompt ]]; then
        body="\"prompt\":\"$body\",\"negative\":\"$negative\""
    else
        body="\"text\":\"$body\""
    fi
    printf '{"version":1,"kind":"%s",%s,"origin":{"type":"%s","label":"%s","image":"C:\\\\Users\\\\me\\\\Pictures\\\\00042.png"},"created":"2024-05-01T03:04:05Z","updated":"%s"}\n' \
        "$kind" "$body" "$type" "$label" "$updated" >"$work/fav/$file"
}
favorite "夕焼けの海.json" prompt generated "生成後" 2024-06-02T10:15:00Z \
    "masterpiece, best quality, sunset, ocean, waves, orange sky, silhouette of a lighthouse" "lowres, blurry"
favorite "memo.json" prompt manual "手入力" 2024-05-20T08:00:00Z "1girl, solo, smile, short hair, school uniform" \
    "(worst quality:1.4), bad hands"
favorite "ネガティブ共通.json" prompt manual "手入力" 2024-05-18T12:30:00Z "" \
    "(worst quality, low quality:1.4), lowres, bad anatomy, bad hands, text, error, missing fingers"
favorite "風景/山と湖.json" prompt generated "生成後" 2024-06-01T06:00:00Z \
    "mountain, lake, reflection, morning mist, pine trees\\nwide shot" "people"
favorite "風景/夜の街.json" prompt hires "Hires" 2024-05-30T22:10:00Z "city at night, neon lights, rain, reflections" \
    "daylight"
favorite "風景/桜並木.json" prompt template "元入力 抽選前" 2024-04-03T01:00:00Z \
    "{cherry blossoms|autumn leaves}, path, petals, spring" "lowres"
favorite "風景/雪原.json" full full "生成情報全文" 2024-02-11T09:00:00Z \
    "snowfield, blue sky\\nNegative prompt: lowres\\nSteps: 28, Sampler: Euler a, CFG scale: 7, Seed: 1234"
favorite "人物/騎士.json" prompt generated "生成後" 2024-05-05T05:05:00Z "1boy, knight, silver armor, cape, castle" \
    "bad anatomy"
favorite "人物/魔法使い.json" prompt tipo "TIPO" 2024-05-06T14:00:00Z \
    "1girl, witch hat, holding staff, magic circle, glowing" "extra fingers"
favorite "人物/和服.json" prompt generated "生成後" 2024-03-21T10:00:00Z "1girl, kimono, obi, festival, lanterns" ""
favorite "小物/ティーセット.json" prompt manual "手入力" 2024-01-15T15:15:00Z \
    "still life, tea set, porcelain, sunlight, table" "people, text"
favorite "小物/古書.json" full full "旧テンプレから取り込み" 2023-12-24T18:00:00Z \
    "old books, candle, desk, warm light\\nSteps: 20"
mkdir -p "$work/fav"
printf '{"version":1,"kind":"prompt"' >"$work/fav/壊れたファイル.json"
mkdir -p "$work/templates"
printf 'masterpiece, best quality, 1girl, {smile|frown}\r\nNegative prompt: lowres\r\n' >"$work/templates/旧テンプレA.txt"
printf 'landscape, {sunrise|sunset}, clouds\r\n' >"$work/templates/旧テンプレB.txt"

xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
    set -euo pipefail
    build_dir=$1 image=$2 work=$3 wait_s=$4 out=$5
    desktop=tarnwick,1300x960
    wait_file() {
        local limit=$((SECONDS + wait_s))
        until [[ -e "$work/$1" ]]; do
            [[ -e "$work/failed" ]] && { echo "screenshot: $(cat "$work/failed")" >&2; return 1; }
            ((SECONDS < limit)) || { echo "screenshot: timed out waiting for $1" >&2; return 1; }
            sleep 0.1
        done
    }
    wine explorer /desktop=$desktop "$build_dir/Tarnwick.exe" \
        --favorites-dir "$(winepath -w "$work/fav")" --templates-dir "$(winepath -w "$work/templates")" \
        "$(winepath -w "$image")" >/dev/null 2>&1 &
    wine explorer /desktop=$desktop "$build_dir/tests/app/favorites_screenshot_driver.exe" "$(winepath -w "$work")" \
        "$wait_s" >/dev/null 2>&1 &
    for shot in wide narrow dialog; do
        wait_file "ready-$shot"
        import -window root -crop "$(cat "$work/$shot.txt")" +repage "$out-$shot.png"
        touch "$work/done-$shot"
    done
    wait_file finished
    wineserver -w
' _ "$build_dir" "$image" "$work" "$wait_s" "$out"
echo "screenshot: $out-wide.png $out-narrow.png $out-dialog.png"
