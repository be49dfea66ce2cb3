# Sourced by the scripts that run Windows programs: a private Wine prefix inside
# the Windows build folder, no debug chatter, and one-time prefix preparation.
# Needs: build_dir (the Windows build folder).
export WINEPREFIX="${WINEPREFIX:-$(cd "$build_dir" && pwd)/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine reads LANG for the user's locale; a Japanese program should see Japanese.
export LANG="${TARNWICK_WINE_LANG:-C.UTF-8}"

wine_prefix_ready() { [[ -f "$WINEPREFIX/.tarnwick-ready" ]]; }

prepare_wine_prefix() {
    wine_prefix_ready && return 0
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        wine_prefix_ready && exit 0
        wineboot -i >/dev/null 2>&1
        # The interface font is "Yu Gothic UI"; Wine has none, so map it (and the
        # shell dialog fonts used by message boxes) to the installed Japanese font.
        for face in "Yu Gothic UI" "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI"; do
            wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "IPAGothic" /f >/dev/null 2>&1
        done
        wineserver -w
        touch "$WINEPREFIX/.tarnwick-ready"
    ) 9>"$WINEPREFIX.lock"
}
