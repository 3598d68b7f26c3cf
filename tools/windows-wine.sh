# Sourced by the tools/run-windows-*.sh scripts: runs Windows programs headless under wine64 in a
# private prefix inside the Windows build folder, created on first use, or on an X display of
# their own (Xvfb) where they open windows.
#
#   source tools/windows-wine.sh; wine_setup BUILD-DIR; wine_run program.exe args...
#   wine_run_on_display program.exe args...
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
    # The virtual display has no window manager, for which Wine would wait 2 s on every window it
    # hides: its windows there are unmanaged, as with no manager they are anyway.
    if [[ ! -f $WINEPREFIX/.fenmo-prefix-unmanaged ]]; then
        timeout 120 "$wine_loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1
        "$wine_server" -w || true
        touch "$WINEPREFIX/.fenmo-prefix-unmanaged"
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

# Runs one Windows program as wine_run does, but with Wine's X11 window driver on a virtual X
# display started for it (xvfb-run), which ends once the Wine session has closed. The program can
# start xdotool, a Unix program, by the path FENMO_XDOTOOL names to click on its windows.
wine_run_on_display() {
    local status=0 xdotool
    command -v xvfb-run > /dev/null 2>&1 || { echo "windows-wine: no xvfb-run (install xvfb)" >&2; return 2; }
    xdotool=$(command -v xdotool) || { echo "windows-wine: no xdotool (install xdotool)" >&2; return 2; }
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    FENMO_XDOTOOL=$xdotool timeout "${FENMO_WINE_TIMEOUT:-900}" xvfb-run -a -s "-screen 0 2400x1400x24" \
        bash -c 'server=$1 loader=$2; shift 2; "$loader" "$@"; status=$?; "$server" -w; exit $status' \
        bash "$wine_server" "$wine_loader" "$@" || status=$?
    "$wine_server" -w || true
    return "$status"
}
