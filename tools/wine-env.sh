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

prepare_wine_prefix() {
    wine_prefix_ready && return 0
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        wine_prefix_ready && exit 0
        if [[ ! -f "$WINEPREFIX/.tarnwick-ready" ]]; then
            wineboot -i >/dev/null 2>&1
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
        # Text as Windows draws it. The interface font is "Yu Gothic UI"; Wine
        # has none, so it and the dialog and caption fonts are mapped to VL
        # PGothic: a proportional Japanese outline font without embedded
        # bitmaps whose gasp table asks for greyscale at every size. (IPAGothic's
        # gasp table turns antialiasing off from 9 to 16 ppem, so the 14-DIP
        # interface text came out jagged.) Smoothing is ClearType-like with
        # Windows' own defaults.
        for face in "Yu Gothic UI" "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI"; do
            wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "VL PGothic" /f >/dev/null 2>&1
        done
        wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothing /t REG_SZ /d 2 /f >/dev/null 2>&1
        wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 2 /f >/dev/null 2>&1
        wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingGamma /t REG_DWORD /d 1400 /f >/dev/null 2>&1
        wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingOrientation /t REG_DWORD /d 1 /f >/dev/null 2>&1
        # A symbol the Japanese font lacks falls back to DejaVu Sans.
        for face in "VL PGothic" "Yu Gothic UI"; do
            wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
                /t REG_MULTI_SZ /d 'DejaVuSans.ttf,DejaVu Sans' /f >/dev/null 2>&1
        done
        # The caption buttons are glyphs of Marlett. This Wine looks for it in
        # the prefix's Fonts folder, not in the folder fonts-wine installs to,
        # so without a copy the buttons read "0 1 r". Only Marlett is copied:
        # Wine's Tahoma would shadow the replacement above.
        marlett=/usr/share/wine/fonts/marlett.ttf
        if [[ -f "$marlett" ]]; then
            mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
            cp -f "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/"
        fi
        touch "$WINEPREFIX/.tarnwick-look-2"
    ) 9>"$WINEPREFIX.lock"
}
