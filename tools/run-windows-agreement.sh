#!/usr/bin/env bash
# Shows that the Linux and the Windows builds agree, each tool loading its own Fenmo.vst3 (the
# Windows programs run headless under wine64):
#   - the built-in demo rendered at defaults, once per mode with "High Quality 4x" and lookahead,
#     and bypassed: bit-identical, or (not bypass) within FENMO_AGREEMENT_MAX_DB dBFS; bypassed,
#     each build's output is its input exactly;
#   - stored state: the same settings give byte-identical .vstpreset files on both; a preset saved
#     on either restores on the other to the same parameter texts and the same render;
#   - the panel snapshots (every state fenmo-snapshot draws) differ in at most
#     FENMO_AGREEMENT_MAX_SHARE percent of their pixels, and only where text is drawn (text comes
#     from GDI with other fonts on Windows): the allowed area is where the Linux picture differs
#     from one drawn without any font, grown by 2 pixels; nothing else is masked. The snapshot
#     tool runs the displays on a simulated clock, so meters, key history and playhead agree
#     exactly. The share and a map of the differing pixels are written for each; two Windows
#     runs give byte-identical pictures;
#   - the module info: fenmo-vst3-info.exe reports of the Windows module exactly the
#     moduleinfo.json the Linux build wrote (which the Windows packages carry).
#
#   tools/run-windows-agreement.sh LINUX-BUILD-DIR WINDOWS-BUILD-DIR [OUT-DIR]
#
# Both builds must be built (./fenmo test does that). OUT-DIR (default WINDOWS-BUILD-DIR/agreement)
# receives every render, preset, snapshot and map, and summary.txt. Exits non-zero when any check
# fails.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=$(cd "${1:?usage: run-windows-agreement.sh LINUX-BUILD WINDOWS-BUILD [OUT-DIR]}" && pwd)
windows=$(cd "${2:?usage: run-windows-agreement.sh LINUX-BUILD WINDOWS-BUILD [OUT-DIR]}" && pwd)
out=${3:-$windows/agreement}
max_db=${FENMO_AGREEMENT_MAX_DB:--120}
max_share=${FENMO_AGREEMENT_MAX_SHARE:-2.5}
source "$source_dir/tools/windows-wine.sh"

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$out"

bundle=Fenmo_artefacts/Release/VST3/Fenmo.vst3
compare=$linux/tools/fenmo-compare
for f in "$linux/tools/fenmo-render" "$linux/tools/fenmo-snapshot" "$compare" "$windows/tools/fenmo-render.exe" \
    "$windows/tools/fenmo-snapshot.exe" "$windows/tools/fenmo-vst3-info.exe" "$linux/$bundle" "$windows/$bundle"; do
    [[ -e $f ]] || { echo "run-windows-agreement: $f is missing; build both trees first" >&2; exit 2; }
done
wine_setup "$windows"

failures=0
report() { echo "$*" | tee -a summary.txt; }
check() { # description, command...
    local what=$1 line status=0
    shift
    line=$("$@" 2>&1) || status=$?
    if [[ $status -eq 0 ]]; then
        report "  ok: $what: $line"
    else
        report "  FAILED: $what: $line"
        failures=$((failures + 1))
    fi
}

# The comparisons must be able to fail: a pair that differs is reported as differing.
check_differs() { # description, command...
    local what=$1 line status=0
    shift
    line=$("$@" 2>&1) || status=$?
    if [[ $status -eq 1 ]]; then
        report "  ok: $what differ: $line"
    else
        report "  FAILED: $what should differ: $line"
        failures=$((failures + 1))
    fi
}

# The whole reported tail: where an automatic tail ends hangs on samples near -120 dBFS, which
# the two builds may round differently.
render_linux() { "$linux/tools/fenmo-render" --plugin "$linux/$bundle" --float --tail full -q "$@"; }
render_windows() { wine_run "$windows/tools/fenmo-render.exe" --plugin "$windows/$bundle" --float --tail full -q "$@"; }
# The parameter texts after applying the arguments, without Windows' line ends.
parameters_linux() { render_linux --list-parameters "$@" | tr -d '\r'; }
parameters_windows() { render_windows --list-parameters "$@" | tr -d '\r'; }

# --- renders ---------------------------------------------------------------------------------------
report "renders of the built-in demo, Linux against Windows (tolerance $max_db dBFS):"
render_both() { # name, render arguments...
    local name=$1
    shift
    render_linux "$@" -o "linux-$name.wav"
    render_windows "$@" -o "windows-$name.wav"
}
render_both defaults
check "defaults" "$compare" audio linux-defaults.wav windows-defaults.wav --max-db "$max_db"
for mode in CLEAN BUS FET OPTO VARI-MU; do
    name=$(tr 'A-Z' 'a-z' <<< "$mode")-4x-lookahead
    render_both "$name" --set mode="$mode" --set "oversampling=High Quality 4x" --set lookahead=5
    check "$mode, High Quality 4x, lookahead 5 ms" "$compare" audio "linux-$name.wav" "windows-$name.wav" --max-db "$max_db"
done
bypassed=(--set mode=FET --set threshold=-40 --set "oversampling=High Quality 4x" --set lookahead=5 --set bypass=on)
render_linux "${bypassed[@]}" --save-input linux-input.wav -o linux-bypass.wav
render_windows "${bypassed[@]}" --save-input windows-input.wav -o windows-bypass.wav
check "bypass (FET, High Quality 4x, lookahead 5 ms), exactly" "$compare" audio linux-bypass.wav windows-bypass.wav
check "bypassed on Linux, the output is the input" "$compare" audio linux-input.wav linux-bypass.wav --silent-tail
check "bypassed on Windows, the output is the input" "$compare" audio windows-input.wav windows-bypass.wav --silent-tail
check_differs "control: defaults and FET" "$compare" audio linux-defaults.wav windows-fet-4x-lookahead.wav --max-db -60
check_differs "control: input and compressed output" "$compare" audio linux-input.wav linux-defaults.wav --silent-tail

# --- stored state ----------------------------------------------------------------------------------
report "stored state between the two builds:"
settings_a=(--set mode=OPTO --set threshold=-31.5 --set ratio=8 --set attack=2.5 --set colour=80 --set lookahead=3.2
            --set "oversampling=High Quality 4x" --set duck=on --set duckshape=LATE)
settings_b=(--set mode=VARI-MU --set threshold=-22 --set release=640 --set mix=70 --set makeup=4.5 --set rms=on
            --set autorelease=on --set "oversampling=Performance")
render_linux "${settings_a[@]}" --save-state linux-a.vstpreset -o linux-a.wav
render_windows "${settings_a[@]}" --save-state windows-a.vstpreset -o windows-a.wav
check "the same settings save byte-identical .vstpreset files" \
    bash -c 'cmp linux-a.vstpreset windows-a.vstpreset && echo "$(wc -c < linux-a.vstpreset) bytes"'
render_windows "${settings_b[@]}" --save-state windows-b.vstpreset -o windows-b.wav

same_parameters() { # preset saved by one build
    parameters_linux --state "$1" > "parameters-linux-${1%.vstpreset}.txt"
    parameters_windows --state "$1" > "parameters-windows-${1%.vstpreset}.txt"
    if diff "parameters-linux-${1%.vstpreset}.txt" "parameters-windows-${1%.vstpreset}.txt" > /dev/null; then
        echo "all $(grep -c . "parameters-linux-${1%.vstpreset}.txt") lines of parameter texts equal"
    else
        diff "parameters-linux-${1%.vstpreset}.txt" "parameters-windows-${1%.vstpreset}.txt" | head -n 6
        return 1
    fi
}
check "Linux preset restored on Windows: same parameters" same_parameters linux-a.vstpreset
render_windows --state linux-a.vstpreset -o windows-from-linux-a.wav
check "Linux preset restored on Windows: same render as on Linux" \
    "$compare" audio linux-a.wav windows-from-linux-a.wav --max-db "$max_db"
check "Windows preset restored on Linux: same parameters" same_parameters windows-b.vstpreset
render_linux --state windows-b.vstpreset -o linux-from-windows-b.wav
check "Windows preset restored on Linux: same render as on Windows" \
    "$compare" audio windows-b.wav linux-from-windows-b.wav --max-db "$max_db"
check "parameters after restoring differ from the defaults" bash -c \
    '! diff -q parameters-linux-linux-a.txt <("$0" --plugin "$1" --list-parameters | tr -d "\r") > /dev/null && echo yes' \
    "$linux/tools/fenmo-render" "$linux/$bundle"

# --- panel snapshots -------------------------------------------------------------------------------
report "panel snapshots, Linux against Windows (at most $max_share % of the pixels may differ):"
"$linux/tools/fenmo-snapshot" --out panel-linux > /dev/null
# The same panels without text: JUCE finds no font in an empty font folder.
mkdir -p no-fonts
JUCE_FONT_PATH="$out/no-fonts" "$linux/tools/fenmo-snapshot" --out panel-linux-no-text > /dev/null
wine_run "$windows/tools/fenmo-snapshot.exe" --out panel-windows > /dev/null
wine_run "$windows/tools/fenmo-snapshot.exe" --out panel-windows-again > /dev/null
for picture in panel-linux/*.png; do
    state=$(basename "$picture" .png)
    check "$state, only where text is drawn" "$compare" image "$picture" "panel-windows/$state.png" \
        --max-share "$max_share" --only-where "$picture" "panel-linux-no-text/$state.png" --grow 2 \
        --map "panel-difference-$state.png"
done
check "two Windows runs draw byte-identical panels" bash -c \
    'for f in panel-windows/*.png; do cmp "$f" "panel-windows-again/${f#*/}" || exit 1; done; echo "$(ls panel-windows | wc -l) pictures"'
check_differs "control: default and bypassed panels" "$compare" image panel-linux/default.png \
    panel-linux/bypassed.png --max-share 0.5
check_differs "control: default and bypassed panels, outside the text" "$compare" image panel-linux/default.png \
    panel-linux/bypassed.png --only-where panel-linux/default.png panel-linux-no-text/default.png --grow 2

# --- module info -----------------------------------------------------------------------------------
report "the module info the Windows packages take from the Linux bundle:"
rm -rf module-info && mkdir module-info
cp -r "$windows/$bundle" module-info/
same_module_info() {
    wine_run "$windows/tools/fenmo-vst3-info.exe" "module-info/Fenmo.vst3" \
        --snapshot "$linux/vst3-snapshots/1x/default.png" --snapshot-2x "$linux/vst3-snapshots/2x/default.png" || return 1
    diff <(tr -d '\r' < module-info/Fenmo.vst3/Contents/Resources/moduleinfo.json) \
        "$linux/$bundle/Contents/Resources/moduleinfo.json" || return 1
    echo "the same moduleinfo.json"
}
check "the Windows module reports what the Linux moduleinfo.json says" same_module_info

if [[ $failures -gt 0 ]]; then
    report "run-windows-agreement: $failures check(s) FAILED (files in $out)"
    exit 1
fi
report "run-windows-agreement: Linux and Windows agree (files in $out)"
