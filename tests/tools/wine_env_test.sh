#!/bin/bash
# The Wine prefix preparation of tools/wine-env.sh against a stand-in wine:
# a "wine reg add" that fails now and then (a loaded machine) is tried again
# and the prefix ends up ready; one that keeps failing stops the preparation,
# names the command and leaves the prefix not marked ready.
# Usage: wine_env_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# Calls are counted; those in FAILING_CALLS fail as Wine did, and so does
# every call from FAILING_FROM on.
cat >"$work/bin/wine" <<'FAKE'
#!/bin/bash
count=$(( $(cat "$FAKE_COUNT" 2>/dev/null || echo 0) + 1 ))
echo "$count" >"$FAKE_COUNT"
if [[ " $FAILING_CALLS " == *" $count "* || ( -n $FAILING_FROM && $count -ge $FAILING_FROM ) ]]; then
    echo "ShellExecuteEx failed: Internal error."
    exit 1
fi
echo "reg: The operation completed successfully"
FAKE
printf '#!/bin/bash\nexit 0\n' >"$work/bin/wineboot"
printf '#!/bin/bash\nexit 0\n' >"$work/bin/wineserver"
# The pauses between tries pass at once.
printf '#!/bin/bash\nexit 0\n' >"$work/bin/sleep"
chmod +x "$work/bin/"*

failures=0
check() {  # WHAT FAILING_CALLS FAILING_FROM WANT_STATUS WANT_READY
    local what=$1 prefix="$work/prefix-$RANDOM"
    local result
    result=$(
        export PATH="$work/bin:$PATH" WINEPREFIX="$prefix" FAKE_COUNT="$work/count-$RANDOM" FAILING_CALLS=$2 FAILING_FROM=$3
        build_dir=$work
        source "$source_dir/tools/wine-env.sh"
        prepare_wine_prefix 2>"$work/stderr"
        status=$?
        wine_prefix_ready && ready=yes || ready=no
        echo "$status $ready"
    )
    if [[ $result != "$4 $5" ]]; then
        echo "FAILED: $what: status and readiness '$result', wanted '$4 $5'"
        failures=$((failures + 1))
    elif [[ $4 != 0 ]] && ! grep -q "failed: wine reg add" "$work/stderr"; then
        echo "FAILED: $what: the message does not name the command: $(cat "$work/stderr")"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}
check "every call goes through" "" "" 0 yes
check "two calls in a row fail, then go through" "3 4" "" 0 yes
check "a call keeps failing" "" 3 1 no
exit $failures
