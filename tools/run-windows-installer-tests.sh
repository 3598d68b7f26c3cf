#!/usr/bin/env bash
# Tries the Windows installer as a user would, headless under wine64, in a Wine prefix of its own
# made afresh for each run (the Windows user's folders are real folders inside it, so nothing is
# written outside the work folder):
#   - an earlier version (its presets differ by one name) installs silently (/S);
#   - this version installs over it: the earlier version's files are gone, Fenmo.vst3 is in
#     C:\Program Files\Common Files\VST3 and the ten factory presets (the Linux build's) are in
#     Documents\VST3 Presets\Corvane\Fenmo, byte for byte; fenmo-render.exe, the manual and the
#     licence files are in C:\Program Files\Corvane\Fenmo, the manual in the Start menu; the
#     Uninstall key names this version;
#   - the installed fenmo-render.exe renders through the installed plug-in without being told
#     where it is (and fails once it is gone);
#   - the Windows host tests load the installed Fenmo.vst3 and every installed factory preset;
#   - with a preset of the user's own in that folder, installing again and then uninstalling
#     silently (the registry's QuietUninstallString) remove every file the installer put there
#     (the Start-menu entry too) and the registry entry, and leave the user's preset alone.
#
#   tools/run-windows-installer-tests.sh LINUX-BUILD-DIR WINDOWS-BUILD-DIR [WORK-DIR]
#
# Both builds must be built (./fenmo test does that). WORK-DIR (default WINDOWS-BUILD-DIR/
# installer-tests) is emptied first. Exits non-zero when any check fails.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=$(cd "${1:?usage: run-windows-installer-tests.sh LINUX-BUILD WINDOWS-BUILD [WORK-DIR]}" && pwd)
windows=$(cd "${2:?usage: run-windows-installer-tests.sh LINUX-BUILD WINDOWS-BUILD [WORK-DIR]}" && pwd)
work=${3:-$windows/installer-tests}
source "$source_dir/tools/windows-wine.sh"

host_tests=$windows/tests/fenmo_host_tests.exe
bundle=$windows/Fenmo_artefacts/Release/VST3/Fenmo.vst3
for f in "$host_tests" "$bundle" "$linux/presets"; do
    [[ -e $f ]] || { echo "run-windows-installer-tests: $f is missing; build both trees first" >&2; exit 2; }
done

rm -rf "$work"
mkdir -p "$work/home"
work=$(cd "$work" && pwd)
# Wine links the Windows user's Documents and other folders to HOME when it makes the prefix.
export HOME=$work/home
wine_setup "$work"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [[ -L $link ]]; then
        rm "$link"
        mkdir "$link"
    fi
done
user=$(basename "$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)")

drive_c=$WINEPREFIX/drive_c
installed_bundle="$drive_c/Program Files/Common Files/VST3/Fenmo.vst3"
installed_bundle_windows='C:\Program Files\Common Files\VST3\Fenmo.vst3'
preset_folder="$drive_c/users/$user/Documents/VST3 Presets/Corvane/Fenmo"
preset_folder_windows="C:\\users\\$user\\Documents\\VST3 Presets\\Corvane\\Fenmo"
program_folder="$drive_c/Program Files/Corvane"
installed_render="$program_folder/Fenmo/fenmo-render.exe"
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Fenmo"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane Fenmo'
version=$(sed -n 's/^project(Fenmo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")

failures=0
report() { echo "$*" | tee -a "$work/summary.txt"; }
check() { # description, command...
    local what=$1 line status=0
    shift
    line=$("$@" 2>&1) || status=$?
    if [[ $status -eq 0 ]]; then
        report "  ok: $what${line:+: $line}"
    else
        report "  FAILED: $what${line:+: $line}"
        failures=$((failures + 1))
    fi
}

# --- the installers --------------------------------------------------------------------------------
setup=$("$source_dir/packaging/pack.sh" windows-installer "$windows" "$linux" "$work")
mkdir "$work/earlier-presets"
cp "$linux/presets"/*.vstpreset "$work/earlier-presets/"
mv "$work/earlier-presets/Mix Bus.vstpreset" "$work/earlier-presets/Retired Mix.vstpreset"
earlier_setup=$(FENMO_PACK_VERSION=0.9.0 FENMO_PACK_PRESETS="$work/earlier-presets" \
    "$source_dir/packaging/pack.sh" windows-installer "$windows" "$linux" "$work/earlier")

# --- checks ----------------------------------------------------------------------------------------
registry() { wine_run reg query "$key" | tr -d '\r'; }

# registry_has NAME VALUE...: the Uninstall key holds each NAME with its VALUE.
registry_has() {
    local values
    values=$(registry) || { echo "no key $key"; return 1; }
    while [[ $# -gt 0 ]]; do
        awk -v name="$1" -v value="$2" '
            $1 == name { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); if ($0 == value) found = 1 }
            END { exit !found }' <<< "$values" || { echo "$1 is not \"$2\" in: $values"; return 1; }
        shift 2
    done
    echo "the values are there"
}

registry_gone() {
    if registry > /dev/null 2>&1; then
        echo "the key $key is still there"
        return 1
    fi
    echo "no key $key"
}

# presets_are FOLDER [EXTRA...]: the installed preset folder holds FOLDER's presets byte for
# byte, and the files named.
presets_are() {
    local factory=$1 expected actual preset count=0
    shift
    expected=$( (cd "$factory" && ls -- *.vstpreset; for extra in "$@"; do echo "$extra"; done) | sort)
    actual=$( (cd "$preset_folder" && ls) | sort)
    [[ $expected == "$actual" ]] || { echo "expected: $expected; found: $actual" | tr '\n' ','; return 1; }
    for preset in "$factory"/*.vstpreset; do
        cmp "$preset" "$preset_folder/$(basename "$preset")" || return 1
        count=$((count + 1))
    done
    echo "$count factory presets${*:+ and $*}"
}

# Nothing but the preset of the user's own (see below) in the preset folder.
only_user_preset() {
    local left
    left=$(ls "$preset_folder")
    [[ $left == "My Mix.vstpreset" ]] || { echo "found: $left" | tr '\n' ','; return 1; }
    echo "My Mix.vstpreset"
}

# The build's Windows bundle with the Linux bundle's Resources (moduleinfo.json, snapshots).
bundle_installed() {
    diff -r -x Resources "$bundle" "$installed_bundle" || return 1
    diff -r "$linux/Fenmo_artefacts/Release/VST3/Fenmo.vst3/Contents/Resources" "$installed_bundle/Contents/Resources" || return 1
    echo "the build's Fenmo.vst3 with the Linux bundle's moduleinfo.json and snapshots"
}

# The program folder's files: the build's renderer and manual, the licence files with CR LF.
program_files_installed() {
    local folder="$program_folder/Fenmo"
    cmp "$windows/tools/fenmo-render.exe" "$folder/fenmo-render.exe" || return 1
    cmp "$linux/manual/Fenmo Manual.pdf" "$folder/Fenmo Manual.pdf" || return 1
    cmp "$source_dir/LICENSE" <(tr -d '\r' < "$folder/LICENSE.txt") || return 1
    cmp "$source_dir/THIRD-PARTY-NOTICES.txt" <(tr -d '\r' < "$folder/THIRD-PARTY-NOTICES.txt") || return 1
    grep -q $'\r$' "$folder/LICENSE.txt" || { echo "LICENSE.txt has no CR LF line ends"; return 1; }
    [[ -f "$start_menu/Fenmo Manual.lnk" ]] || { echo "no Start-menu entry in $start_menu"; return 1; }
    echo "fenmo-render.exe, Fenmo Manual.pdf, LICENSE.txt, THIRD-PARTY-NOTICES.txt and the Start-menu entry"
}

# The installed fenmo-render.exe, with no --plugin, renders the demo through the installed plug-in.
installed_render_renders() {
    rm -f "$work/installed-render.wav"
    wine_run "$installed_render" -q -o "Z:${work//\//\\}\\installed-render.wav" > "$work/installed-render.log" 2>&1 ||
        { tr -d '\r' < "$work/installed-render.log"; return 1; }
    [[ -s $work/installed-render.wav ]] || { echo "no output written"; return 1; }
    echo "rendered $(wc -c < "$work/installed-render.wav") bytes"
}

installed_render_fails_without_plugin() {
    mv "$installed_bundle" "$work/moved.vst3"
    local status=0
    wine_run "$installed_render" -q -o "Z:${work//\//\\}\\no-plugin.wav" > /dev/null 2>&1 || status=$?
    mv "$work/moved.vst3" "$installed_bundle"
    [[ $status -eq 1 ]] || { echo "exit status $status"; return 1; }
    echo "it fails (exit status 1)"
}

gone() {
    local path
    for path in "$@"; do
        if [[ -e $path ]]; then
            echo "$path is still there"
            return 1
        fi
    done
    echo "gone"
}

installed_host_tests() {
    FENMO_TEST_VST3_BUNDLE=$installed_bundle_windows FENMO_TEST_PRESETS_DIR=$preset_folder_windows \
        wine_run "$host_tests" --gtest_brief=1 "$@" | tr -d '\r' | grep -E '^\[ +(PASSED|FAILED|SKIPPED) +\]'
}

host_tests_fail() {
    if installed_host_tests "$@" > /dev/null 2>&1; then
        echo "they pass"
        return 1
    fi
    echo "they fail"
}

# --- an earlier version, then this one over it -----------------------------------------------------
report "installing an earlier version (0.9.0), then Fenmo $version over it, silently:"
check "the earlier installer ends with 0" wine_run "$earlier_setup" /S
check "the earlier version is registered" registry_has DisplayVersion 0.9.0
check "the earlier version's presets" presets_are "$work/earlier-presets"
check "this installer ends with 0" wine_run "$setup" /S
check "the plug-in in Common Files\\VST3" bundle_installed
check "the factory presets in Documents\\VST3 Presets\\Corvane\\Fenmo (the earlier \"Retired Mix\" gone)" presets_are "$linux/presets"
check "the program folder Program Files\\Corvane\\Fenmo" program_files_installed
check "the installed fenmo-render.exe renders through the installed plug-in by default" installed_render_renders
check "control: without the installed plug-in it fails" installed_render_fails_without_plugin
check "the Uninstall key" registry_has DisplayName Fenmo Publisher Corvane DisplayVersion "$version" \
    UninstallString "\"C:\\Program Files\\Corvane\\Fenmo\\Uninstall Fenmo.exe\"" \
    QuietUninstallString "\"C:\\Program Files\\Corvane\\Fenmo\\Uninstall Fenmo.exe\" /S"

# --- the installed plug-in and presets through the host ---------------------------------------------
report "the Windows host tests with the installed plug-in and presets:"
check "identity, conformance and every factory preset" installed_host_tests \
    --gtest_filter='HostedFenmo.*:Vst3Conformance.*:FactoryPresets.*'

# --- a preset of the user's own; install again; uninstall ------------------------------------------
report "a preset of the user's own, then installing again and uninstalling silently:"
cp "$linux/presets/Mix Bus.vstpreset" "$preset_folder/My Mix.vstpreset"
check "installing again ends with 0" wine_run "$setup" /S
check "the factory presets and the user's own" presets_are "$linux/presets" "My Mix.vstpreset"
quiet_uninstall=$(registry | awk '$1 == "QuietUninstallString" { sub(/^[ \t]*[^ \t]+[ \t]+REG_SZ[ \t]+/, ""); print }')
uninstaller=${quiet_uninstall#\"}
uninstaller=${uninstaller%%\"*}
check "the uninstaller (QuietUninstallString) ends with 0" wine_run "$uninstaller" /S
check "the plug-in, the factory presets, the program folder and the Start-menu entry" gone "$installed_bundle" \
    "$program_folder" "${preset_folder:?}/Mix Bus.vstpreset" "$start_menu"
check "only the user's preset is left in the preset folder" only_user_preset
check "the Uninstall key" registry_gone
check "control: the host tests no longer find the plug-in there" host_tests_fail \
    --gtest_filter=HostedFenmo.IdentityAsTheFactoryReportsIt

if [[ $failures -gt 0 ]]; then
    report "run-windows-installer-tests: $failures check(s) FAILED (files in $work)"
    exit 1
fi
report "run-windows-installer-tests: the installer installs, upgrades and uninstalls (files in $work)"
