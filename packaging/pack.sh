#!/usr/bin/env bash
# Packs Fenmo for users.
#
#   packaging/pack.sh linux LINUX-BUILD OUT-DIR
#       OUT-DIR/Fenmo-VERSION-linux-x86_64.tar.gz: Fenmo.vst3, Fenmo.lv2, presets/, install.sh and
#       INSTALL.txt in one folder named like the archive
#   packaging/pack.sh windows-zip WINDOWS-BUILD PRESETS-DIR OUT-DIR
#       OUT-DIR/Fenmo-VERSION-windows-x64.zip: Fenmo.vst3, presets\ and INSTALL.txt, for copying by hand
#   packaging/pack.sh windows-installer WINDOWS-BUILD PRESETS-DIR OUT-DIR
#       OUT-DIR/Fenmo-VERSION-windows-x64-setup.exe, built with makensis (packaging/windows/Fenmo.nsi)
#
# The factory presets are the .vstpreset files the Linux build saves (LINUX-BUILD/presets); a
# Windows build cannot save them, so it packs the Linux ones (the bytes are the same on both).
# VERSION is the project version in CMakeLists.txt; FENMO_PACK_VERSION overrides it (the install
# tests build an "earlier" installer with it). Prints the path of what it wrote.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=${FENMO_PACK_VERSION:-$(sed -n 's/^project(Fenmo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")}
[[ -n $version ]] || { echo "pack: no project version in CMakeLists.txt" >&2; exit 2; }

usage() {
    sed -n '3,10s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

need_folder() {
    [[ -d $1 ]] || { echo "pack: $1 is missing ($2)" >&2; exit 2; }
}

# The presets a package carries: the ten .vstpreset files, all there.
check_presets() {
    need_folder "$1" "the factory presets; the Linux build saves them"
    local count
    count=$(find "$1" -maxdepth 1 -name '*.vstpreset' | wc -l)
    local lists
    lists=$(find "$source_dir/presets" -maxdepth 1 -name '*.preset' | wc -l)
    if [[ $count -ne $lists ]]; then
        echo "pack: $1 has $count .vstpreset files, the source tree lists $lists presets" >&2
        exit 2
    fi
}

# glibc_needed MODULE...: the oldest glibc the modules load with, the highest GLIBC_ symbol
# version any of them needs.
glibc_needed() {
    local module
    for module in "$@"; do
        objdump -T "$module" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//'
    done | sort -t . -k 1,1n -k 2,2n -k 3,3n | tail -n 1
}

# fill TEMPLATE [GLIBC]: the template with its @VERSION@ and @GLIBC@ filled in.
fill() { sed -e "s/@VERSION@/$version/g" -e "s/@GLIBC@/${2:-}/g" "$1"; }

# stage OUT-DIR NAME: an empty folder OUT-DIR/NAME to assemble a package in.
stage() {
    mkdir -p "$1"
    rm -rf "${1:?}/$2"
    mkdir -p "$1/$2/presets"
}

pack_linux() {
    local build=$1 out=$2 name="Fenmo-$version-linux-x86_64"
    local vst3="$build/Fenmo_artefacts/Release/VST3/Fenmo.vst3" lv2="$build/Fenmo_artefacts/Release/LV2/Fenmo.lv2"
    need_folder "$vst3" "build the Linux plug-in first"
    need_folder "$lv2" "build the Linux plug-in first"
    check_presets "$build/presets"
    local glibc
    glibc=$(glibc_needed "$vst3/Contents/x86_64-linux/Fenmo.so" "$lv2/libFenmo.so")
    [[ -n $glibc ]] || { echo "pack: cannot tell which glibc Fenmo.so needs" >&2; exit 2; }
    stage "$out" "$name"
    cp -r "$vst3" "$lv2" "$out/$name/"
    cp "$build/presets"/*.vstpreset "$out/$name/presets/"
    fill "$source_dir/packaging/linux/install.sh" "$glibc" > "$out/$name/install.sh"
    chmod 755 "$out/$name/install.sh"
    fill "$source_dir/packaging/linux/INSTALL.txt" "$glibc" > "$out/$name/INSTALL.txt"
    tar -C "$out" --sort=name --owner=0 --group=0 --numeric-owner -czf "$out/$name.tar.gz" "$name"
    rm -rf "${out:?}/$name"
    echo "$out/$name.tar.gz"
}

windows_bundle() {
    local bundle="$1/Fenmo_artefacts/Release/VST3/Fenmo.vst3"
    need_folder "$bundle" "build the Windows plug-in first (tools/build-windows.sh)"
    echo "$bundle"
}

pack_windows_zip() {
    local bundle presets=$2 out=$3 name="Fenmo-$version-windows-x64"
    bundle=$(windows_bundle "$1")
    check_presets "$presets"
    stage "$out" "$name"
    cp -r "$bundle" "$out/$name/"
    cp "$presets"/*.vstpreset "$out/$name/presets/"
    fill "$source_dir/packaging/windows/INSTALL.txt" | sed 's/$/\r/' > "$out/$name/INSTALL.txt"
    rm -f "$out/$name.zip"
    (cd "$out" && cmake -E tar cf "$name.zip" --format=zip "$name")
    rm -rf "${out:?}/$name"
    echo "$out/$name.zip"
}

# nsis_escape TEXT: TEXT for inside an NSIS string, $ and " escaped.
nsis_escape() {
    local text=${1//\$/\$\$}
    printf '%s' "${text//\"/\$\\\"}"
}

# The include with the names of everything the installer installs (see Fenmo.nsi).
installer_files() {
    local bundle=$1 presets=$2 preset path
    echo '!macro FenmoInstallPresets'
    for preset in "$presets"/*.vstpreset; do
        echo "    File \"$(nsis_escape "$preset")\""
    done
    echo '!macroend'
    echo '!macro FenmoRemovePresets FOLDER'
    for preset in "$presets"/*.vstpreset; do
        echo "    Delete \"\${FOLDER}\\$(nsis_escape "$(basename "$preset")")\""
    done
    echo '!macroend'
    echo '!macro FenmoRemoveBundle FOLDER'
    (cd "$(dirname "$bundle")" && find Fenmo.vst3 ! -type d | sort) | while IFS= read -r path; do
        echo "    Delete \"\${FOLDER}\\$(nsis_escape "${path//\//\\}")\""
    done
    # Deepest folders first, each removed only when empty.
    (cd "$(dirname "$bundle")" && find Fenmo.vst3 -type d | sort -r) | while IFS= read -r path; do
        echo "    RMDir \"\${FOLDER}\\$(nsis_escape "${path//\//\\}")\""
    done
    echo '!macroend'
}

pack_windows_installer() {
    local bundle presets=$2 out=$3 name="Fenmo-$version-windows-x64-setup.exe"
    bundle=$(windows_bundle "$1")
    check_presets "$presets"
    # makensis reads the files relative to the script's folder.
    bundle=$(cd "$bundle" && pwd)
    presets=$(cd "$presets" && pwd)
    command -v makensis > /dev/null || { echo "pack: makensis is missing (Debian package nsis)" >&2; exit 2; }
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    local work
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    installer_files "$bundle" "$presets" > "$work/files.nsh"
    if ! makensis -V2 -WX -DVERSION="$version" -DBUNDLE="$bundle" -DOUTFILE="$out/$name" -DFILES="$work/files.nsh" \
        "$source_dir/packaging/windows/Fenmo.nsi" > "$work/makensis.log" 2>&1; then
        cat "$work/makensis.log" >&2
        echo "pack: makensis failed" >&2
        exit 1
    fi
    echo "$out/$name"
}

case "${1:-}" in
    linux) [[ $# -eq 3 ]] || usage; pack_linux "$2" "$3" ;;
    windows-zip) [[ $# -eq 4 ]] || usage; pack_windows_zip "$2" "$3" "$4" ;;
    windows-installer) [[ $# -eq 4 ]] || usage; pack_windows_installer "$2" "$3" "$4" ;;
    *) usage ;;
esac
