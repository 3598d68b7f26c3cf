# Sourced by the tools/run-windows-*.sh scripts: runs Windows programs headless under wine64 in a
# private prefix inside the Windows build folder, created on first use.
#
#   source tools/windows-wine.sh; wine_setup BUILD-DIR; wine_run program.exe args...
#
# Environment: WINE (the wine loader to use).

wine_find() {
    if [[ -n ${WINE:-} ]]; then
        echo "$WINE"
        return
    fi
    local candidate
    for candidate in wine64 /usr/lib/wine/wine64 wine; do
        if command -v "$candidate" > /dev/null 2>&1; then
            command -v "$candidate"
            return
        fi
    done
    echo "windows-wine: no wine found (install wine64)" >&2
    return 2
}

wine_setup() {
    wine_loader=$(wine_find)
    wine_server=$(dirname "$wine_loader")/wineserver
    [[ -x $wine_server ]] || wine_server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
    export WINEPREFIX=$1/wineprefix
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No Mono / Gecko install prompts, and no menu entries or file associations written into HOME.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # Headless: without a display Wine has no window driver, and a JUCE message thread would then
    # never see its timers; the null driver stands in.
    unset DISPLAY WAYLAND_DISPLAY
    if [[ ! -f $WINEPREFIX/.fenmo-prefix-ready ]]; then
        echo "windows-wine: creating Wine prefix $WINEPREFIX"
        timeout 300 "$wine_loader" wineboot --init > /dev/null 2>&1 || true
        timeout 120 "$wine_loader" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f > /dev/null 2>&1
        "$wine_server" -w || true
        touch "$WINEPREFIX/.fenmo-prefix-ready"
    fi
}

# Runs one Windows program to its end, then waits for the Wine session to close, so the next
# program starts in a fresh one.
wine_run() {
    local status=0
    timeout "${FENMO_WINE_TIMEOUT:-900}" "$wine_loader" "$@" || status=$?
    "$wine_server" -w || true
    return "$status"
}
