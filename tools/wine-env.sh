# Sourced by the scripts that run Windows programs: a private Wine prefix inside
# the Windows build folder, no debug chatter, and one-time prefix preparation.
# Needs: build_dir (the Windows build folder).
: "${build_dir:?wine-env.sh needs build_dir, the Windows build folder}"
export WINEPREFIX="${WINEPREFIX:-$(cd "$build_dir" && pwd)/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine reads LANG for the user's locale; a Japanese program should see Japanese.
export LANG="${TARNWICK_WINE_LANG:-C.UTF-8}"

wine_prefix_ready() {
    [[ -f "$WINEPREFIX/.tarnwick-ready" && -f "$WINEPREFIX/.tarnwick-unmanaged" && -f "$WINEPREFIX/.tarnwick-fontlink" ]]
}

prepare_wine_prefix() {
    wine_prefix_ready && return 0
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        wine_prefix_ready && exit 0
        if [[ ! -f "$WINEPREFIX/.tarnwick-ready" ]]; then
            wineboot -i >/dev/null 2>&1
            # The interface font is "Yu Gothic UI"; Wine has none, so map it (and the
            # shell dialog fonts used by message boxes) to the installed Japanese font.
            for face in "Yu Gothic UI" "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI"; do
                wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "IPAGothic" /f >/dev/null 2>&1
            done
            wineserver -w
            touch "$WINEPREFIX/.tarnwick-ready"
        fi
        # Without a window manager, Wine waits about a second for the manager
        # on every map and unmap of a managed window; tests open and close the
        # main window many times. Unmanaged windows skip the wait. No
        # "wineserver -w" here: a test run may hold a persistent server, which
        # keeps the key in memory and writes it out when it ends.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
        touch "$WINEPREFIX/.tarnwick-unmanaged"
        # IPAGothic has no ▾ or ✓, which Yu Gothic UI has; link DejaVu Sans
        # behind it so labels such as "保存 ▾" show their arrow.
        for face in "IPAGothic" "Yu Gothic UI"; do
            wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
                /t REG_MULTI_SZ /d 'DejaVuSans.ttf,DejaVu Sans' /f >/dev/null 2>&1
        done
        touch "$WINEPREFIX/.tarnwick-fontlink"
    ) 9>"$WINEPREFIX.lock"
}
