#!/usr/bin/env bash
# The Linux archive as a user meets it: packed from the build, unpacked into a temporary folder,
# install.sh run with a HOME of the test's own (the real HOME is never touched).
#
#   linux-install-test.sh CASE BUILD-DIR HOST-TESTS RENDER-TOOL
#
# CASE:
#   fresh-home    the archive's layout; an install into an empty HOME puts exactly the bundles,
#                 the presets, fenmo-render, the manual, the licence files and its list there; the
#                 host tests load the installed Fenmo.vst3 and every installed preset, the
#                 installed fenmo-render, run by name from PATH, renders through the installed
#                 plug-in (and fails without it), lilv finds Fenmo.lv2; --uninstall leaves HOME
#                 empty
#   over-install  a HOME with a plug-in and a preset of the user's own: an earlier version (one
#                 preset named differently), this one over it, again over that, then --uninstall
#                 leave only the user's files
#   system        --system into a DESTDIR and --uninstall again, HOME untouched
#   refusals      --uninstall with nothing installed, an unknown option and a glibc too old fail
#                 and change nothing; a list naming a file outside Fenmo's places has it left alone
set -euo pipefail

case_name=${1:?usage: linux-install-test.sh CASE BUILD-DIR HOST-TESTS RENDER-TOOL}
build=$(cd "${2:?}" && pwd)
host_tests=${3:?}
render=${4:?}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
uri=https://corvane.com/plugins/fenmo
vst3=$build/Fenmo_artefacts/Release/VST3/Fenmo.vst3
lv2=$build/Fenmo_artefacts/Release/LV2/Fenmo.lv2
manual="Fenmo Manual.pdf"
documents=("$manual" LICENSE THIRD-PARTY-NOTICES.txt)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# expect_status STATUS DESCRIPTION COMMAND...: COMMAND exits with STATUS (any non-zero: "fails").
expect_status() {
    local expected=$1 what=$2 status=0
    shift 2
    "$@" > "$work/last.out" 2>&1 || status=$?
    if [[ $expected == fails && $status -ne 0 ]] || [[ $expected == "$status" ]]; then
        pass "$what"
    else
        fail "$what: exit status $status, expected $expected; output:"
        cat "$work/last.out" >&2
    fi
}

# same_tree DESCRIPTION EXPECTED-LISTING ROOT: the files and folders under ROOT are exactly these.
same_tree() {
    local actual
    actual=$(cd "$3" && find . -mindepth 1 | sed 's|^\./||' | sort)
    if [[ $actual == "$(sort -u <<< "$2" | sed '/^$/d')" ]]; then
        pass "$1"
    else
        fail "$1; the difference (< expected, > found):"
        diff <(sort -u <<< "$2" | sed '/^$/d') <(echo "$actual") >&2 || true
    fi
}

# listing PREFIX FOLDER: FOLDER and everything in it, named from PREFIX.
listing() { (cd "$(dirname "$2")" && find "$(basename "$2")" | sed "s|^|$1|"); }

# The folders on the way to a path, and the path ("a/b/c" gives a, a/b, a/b/c).
with_parents() { awk -F/ '{ p = ""; for (i = 1; i <= NF; i++) { p = (i > 1 ? p "/" : "") $i; print p } }' <<< "$1"; }

factory_presets() { (cd "$build/presets" && ls -- *.vstpreset); }

# What an install puts beside the plug-ins: PROGRAM-DIR/fenmo-render and DOC-DIR's documents.
program_and_documents() {
    with_parents "$1/fenmo-render"
    with_parents "$2"
    printf "$2/%s\n" "${documents[@]}"
}

# What an install for the user puts into an empty HOME.
user_install_listing() {
    with_parents .vst3/presets/Corvane/Fenmo
    listing .vst3/ "$vst3"
    factory_presets | sed 's|^|.vst3/presets/Corvane/Fenmo/|'
    echo .lv2
    listing .lv2/ "$lv2"
    with_parents .local/share/corvane-fenmo/installed-files
    program_and_documents .local/bin .local/share/doc/fenmo
}

# --- the archive -----------------------------------------------------------------------------------
archive=$("$source_dir/packaging/pack.sh" linux "$build" "$work/dist")
mkdir "$work/unpacked"
tar -C "$work/unpacked" -xzf "$archive"
package=$work/unpacked/$(basename "$archive" .tar.gz)
install_sh=$package/install.sh

new_home() {
    rm -rf "${work:?}/home"
    mkdir "$work/home"
    echo "$work/home"
}
# The desktop's settings backend stays in memory, as ./fenmo runs everything: JUCE's look-up of the
# desktop theme may otherwise leave the desktop's own ~/.cache/dconf in the test's HOME, depending
# on how soon the process ends; that file is the desktop's, not the install's.
as_user() { env -u XDG_DATA_HOME -u DESTDIR GSETTINGS_BACKEND=memory HOME="$home" "$@"; }

case $case_name in
    fresh-home)
        same_tree "the archive holds the bundles, the presets, fenmo-render, the documents, install.sh and INSTALL.txt" "$(
            echo install.sh
            echo INSTALL.txt
            echo fenmo-render
            printf '%s\n' "${documents[@]}"
            listing "" "$vst3"
            listing "" "$lv2"
            echo presets
            factory_presets | sed 's|^|presets/|'
        )" "$package"
        expect_status 0 "install.sh is executable" test -x "$install_sh"
        expect_status 0 "INSTALL.txt gives the folders to make" grep -q 'mkdir -p' "$package/INSTALL.txt"

        home=$(new_home)
        expect_status 0 "install.sh into an empty HOME" as_user "$install_sh"
        same_tree "HOME holds the bundles, the presets and the install's list, nothing else" \
            "$(user_install_listing)" "$home"
        expect_status 0 "the installed Fenmo.vst3 is the build's" diff -r "$vst3" "$home/.vst3/Fenmo.vst3"
        expect_status 0 "the installed Fenmo.lv2 is the build's" diff -r "$lv2" "$home/.lv2/Fenmo.lv2"
        expect_status 0 "the installed presets are the build's" \
            diff -r "$build/presets" "$home/.vst3/presets/Corvane/Fenmo"
        expect_status 0 "the installed fenmo-render is the build's, executable" \
            sh -c 'cmp "$1" "$2" && test -x "$2"' - "$render" "$home/.local/bin/fenmo-render"
        expect_status 0 "the installed manual is the build's" cmp "$build/manual/$manual" "$home/.local/share/doc/fenmo/$manual"
        expect_status 0 "the installed LICENSE and notices are the source tree's" sh -c \
            'cmp "$1/LICENSE" "$2/LICENSE" && cmp "$1/THIRD-PARTY-NOTICES.txt" "$2/THIRD-PARTY-NOTICES.txt"' \
            - "$source_dir" "$home/.local/share/doc/fenmo"

        expect_status 0 "the host tests load the installed Fenmo.vst3 and every installed preset" \
            env FENMO_TEST_VST3_BUNDLE="$home/.vst3/Fenmo.vst3" \
            FENMO_TEST_PRESETS_DIR="$home/.vst3/presets/Corvane/Fenmo" \
            "$host_tests" --gtest_filter='HostedFenmo.*:FactoryPresets.*'
        expect_status 0 "fenmo-render renders through the installed plug-in from an installed preset" \
            as_user "$render" --plugin "$home/.vst3/Fenmo.vst3" -q \
            --state "$home/.vst3/presets/Corvane/Fenmo/Vocal Leveller.vstpreset" -o "$work/render.wav"
        expect_status 0 "lilv finds the installed Fenmo.lv2" env LV2_PATH="$home/.lv2" lv2info "$uri"
        # By name from PATH, without --plugin: the installed plug-in, not the build's.
        installed_path="$home/.local/bin:/usr/bin:/bin"
        expect_status 0 "fenmo-render from PATH renders through the installed plug-in by default" \
            as_user env PATH="$installed_path" fenmo-render -q -o "$work/default.wav"
        mv "$home/.vst3/Fenmo.vst3" "$work/moved.vst3"
        expect_status 1 "control: without the installed plug-in it does not fall back on the build's" \
            as_user env PATH="$installed_path" fenmo-render -q -o "$work/none.wav"
        mv "$work/moved.vst3" "$home/.vst3/Fenmo.vst3"

        expect_status 0 "install.sh --uninstall" as_user "$install_sh" --uninstall
        same_tree "nothing is left in HOME" "" "$home"
        expect_status fails "control: lilv no longer finds Fenmo.lv2" env LV2_PATH="$home/.lv2" lv2info "$uri"
        ;;

    over-install)
        home=$(new_home)
        mkdir -p "$home/.vst3/Other.vst3/Contents" "$home/.vst3/presets/Corvane/Fenmo"
        echo other > "$home/.vst3/Other.vst3/Contents/module"
        cp "$build/presets/Mix Bus.vstpreset" "$home/.vst3/presets/Corvane/Fenmo/My Mix.vstpreset"
        # A differing file under a factory preset's name is the user's, and stays.
        echo mine > "$home/.vst3/presets/Corvane/Fenmo/Bass Control.vstpreset"
        users_files=$(cd "$home" && find . -mindepth 1 | sed 's|^\./||')

        # An earlier version whose presets differ by one name.
        cp -r "$package" "$work/earlier"
        sed -i "s/^version=.*/version='0.9.0'/" "$work/earlier/install.sh"
        mv "$work/earlier/presets/Mix Bus.vstpreset" "$work/earlier/presets/Retired Mix.vstpreset"
        expect_status 0 "the earlier version installs" as_user "$work/earlier/install.sh"
        expect_status 0 "the earlier version's own preset is there" \
            test -f "$home/.vst3/presets/Corvane/Fenmo/Retired Mix.vstpreset"

        for round in "over the earlier version" "over itself"; do
            expect_status 0 "this version installs $round" as_user "$install_sh"
            same_tree "HOME holds the install and the user's files ($round)" "$(
                echo "$users_files"
                listing .vst3/ "$vst3"
                factory_presets | grep -v '^Bass Control' | sed 's|^|.vst3/presets/Corvane/Fenmo/|'
                echo .lv2
                listing .lv2/ "$lv2"
                with_parents .local/share/corvane-fenmo/installed-files
                program_and_documents .local/bin .local/share/doc/fenmo
            )" "$home"
            expect_status 0 "the user's own \"Bass Control\" stays as it was" \
                grep -qx mine "$home/.vst3/presets/Corvane/Fenmo/Bass Control.vstpreset"
        done
        expect_status 0 "the host tests load the installed Fenmo.vst3" \
            env FENMO_TEST_VST3_BUNDLE="$home/.vst3/Fenmo.vst3" "$host_tests" --gtest_filter='HostedFenmo.*'

        expect_status 0 "install.sh --uninstall" as_user "$install_sh" --uninstall
        same_tree "only the user's files are left" "$users_files" "$home"
        expect_status fails "a second --uninstall finds nothing to remove" as_user "$install_sh" --uninstall
        ;;

    system)
        home=$(new_home)
        destdir=$work/root
        mkdir "$destdir"
        expect_status 0 "install.sh --system into DESTDIR" env HOME="$home" DESTDIR="$destdir" "$install_sh" --system
        same_tree "the system folders hold the bundles, the presets and the install's list" "$(
            with_parents usr/lib/vst3
            listing usr/lib/vst3/ "$vst3"
            with_parents usr/lib/lv2
            listing usr/lib/lv2/ "$lv2"
            with_parents usr/share/vst3/presets/Corvane/Fenmo
            factory_presets | sed 's|^|usr/share/vst3/presets/Corvane/Fenmo/|'
            with_parents var/lib/corvane-fenmo/installed-files
            program_and_documents usr/local/bin usr/share/doc/fenmo
        )" "$destdir"
        same_tree "HOME is untouched" "" "$home"
        expect_status 0 "the host tests load the system's Fenmo.vst3" \
            env FENMO_TEST_VST3_BUNDLE="$destdir/usr/lib/vst3/Fenmo.vst3" "$host_tests" --gtest_filter='HostedFenmo.*'
        expect_status fails "a user uninstall does not touch the system install" as_user "$install_sh" --uninstall
        expect_status 0 "install.sh --system --uninstall" \
            env HOME="$home" DESTDIR="$destdir" "$install_sh" --uninstall --system
        same_tree "nothing is left in DESTDIR" "" "$destdir"
        ;;

    refusals)
        home=$(new_home)
        expect_status fails "--uninstall with nothing installed" as_user "$install_sh" --uninstall
        expect_status 2 "an unknown option" as_user "$install_sh" --sytem
        mkdir "$work/bin"
        printf '#!/bin/sh\necho "glibc 2.17"\n' > "$work/bin/getconf"
        chmod +x "$work/bin/getconf"
        expect_status fails "a system with an older glibc than Fenmo needs" \
            as_user env PATH="$work/bin:$PATH" "$install_sh"
        same_tree "nothing was created" "" "$home"

        expect_status 0 "install.sh" as_user "$install_sh"
        echo "keep" > "$home/notes.txt"
        echo "file $home/notes.txt" >> "$home/.local/share/corvane-fenmo/installed-files"
        echo "file $home/.vst3/Fenmo.vst3/../../notes.txt" >> "$home/.local/share/corvane-fenmo/installed-files"
        expect_status 0 "install.sh --uninstall with a list naming a file of the user's" \
            as_user "$install_sh" --uninstall
        same_tree "the user's file is left alone" "notes.txt" "$home"
        ;;

    *)
        echo "linux-install-test: unknown case $case_name" >&2
        exit 2
        ;;
esac

if [[ $failures -gt 0 ]]; then
    echo "linux-install-test $case_name: $failures check(s) FAILED" >&2
    exit 1
fi
echo "linux-install-test $case_name: all checks passed"
