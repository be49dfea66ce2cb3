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
    [[ -f "$WINEPREFIX/.tarnwick-ready" && -f "$WINEPREFIX/.tarnwick-unmanaged" && -f "$WINEPREFIX/.tarnwick-look-2" ]]
}

# Each marker is written only after its step succeeded, so a failed or
# interrupted preparation is done again by the next run instead of leaving a
# prefix that looks ready and is not. Returns non-zero, saying why, on failure.
prepare_wine_prefix() {
    wine_prefix_ready && return 0
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        wine_prefix_ready && exit 0
        log=$WINEPREFIX.prepare.log
        : >"$log"
        failed() {
            tail -n 20 "$log" >&2
            echo "wine-env: preparing the Wine prefix $WINEPREFIX failed: $*; the whole log is $log" >&2
            exit 1
        }
        # On a loaded machine a new prefix's wine now and then cannot start
        # reg.exe ("ShellExecuteEx failed: Internal error") although the same
        # command goes through a moment later; a failure that stays is reported.
        reg_add() {
            local attempt
            for attempt in 1 2 3 4; do
                wine reg add "$@" /f >>"$log" 2>&1 && return 0
                echo "wine-env: wine reg add $* failed (try $attempt of 4)" >>"$log"
                [[ $attempt -lt 4 ]] && sleep "$attempt"
            done
            failed "wine reg add $*"
        }
        if [[ ! -f "$WINEPREFIX/.tarnwick-ready" ]]; then
            wineboot -i >>"$log" 2>&1 || failed "wineboot -i"
            wineserver -w
            touch "$WINEPREFIX/.tarnwick-ready"
        fi
        # Without a window manager, Wine waits about a second for the manager
        # on every map and unmap of a managed window; tests open and close the
        # main window many times. Unmanaged windows skip the wait. No
        # "wineserver -w" here: a test run may hold a persistent server, which
        # keeps the key in memory and writes it out when it ends.
        reg_add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
        touch "$WINEPREFIX/.tarnwick-unmanaged"
        # Text as Windows draws it. The interface font is "Yu Gothic UI"; Wine
        # has none, so it and the dialog and caption fonts are mapped to VL
        # PGothic: a proportional Japanese outline font without embedded
        # bitmaps whose gasp table asks for greyscale at every size. (IPAGothic's
        # gasp table turns antialiasing off from 9 to 16 ppem, so the 14-DIP
        # interface text came out jagged.) Smoothing is ClearType-like with
        # Windows' own defaults.
        for face in "Yu Gothic UI" "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI"; do
            reg_add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "VL PGothic"
        done
        reg_add 'HKCU\Control Panel\Desktop' /v FontSmoothing /t REG_SZ /d 2
        reg_add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 2
        reg_add 'HKCU\Control Panel\Desktop' /v FontSmoothingGamma /t REG_DWORD /d 1400
        reg_add 'HKCU\Control Panel\Desktop' /v FontSmoothingOrientation /t REG_DWORD /d 1
        # A symbol the Japanese font lacks falls back to DejaVu Sans.
        for face in "VL PGothic" "Yu Gothic UI"; do
            reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
                /t REG_MULTI_SZ /d 'DejaVuSans.ttf,DejaVu Sans'
        done
        # The caption buttons are glyphs of Marlett. This Wine looks for it in
        # the prefix's Fonts folder, not in the folder fonts-wine installs to,
        # so without a copy the buttons read "0 1 r". Only Marlett is copied:
        # Wine's Tahoma would shadow the replacement above.
        marlett=/usr/share/wine/fonts/marlett.ttf
        [[ -f "$marlett" ]] || failed "$marlett is missing (fonts-wine; tools/setup.sh installs it)"
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
        cp -f "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/" >>"$log" 2>&1 || failed "copying Marlett"
        touch "$WINEPREFIX/.tarnwick-look-2"
    ) 9>"$WINEPREFIX.lock"
}
