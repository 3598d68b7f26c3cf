#!/usr/bin/env bash
# Packs Fenmo for users.
#
#   packaging/pack.sh linux LINUX-BUILD OUT-DIR
#       OUT-DIR/Fenmo-VERSION-linux-x86_64.tar.gz: Fenmo.vst3, Fenmo.lv2, presets/, fenmo-render,
#       "Fenmo Manual.pdf", LICENSE, THIRD-PARTY-NOTICES.txt, install.sh and INSTALL.txt in one
#       folder named like the archive
#   packaging/pack.sh windows-zip WINDOWS-BUILD LINUX-BUILD OUT-DIR
#       OUT-DIR/Fenmo-VERSION-windows-x64.zip: Fenmo.vst3, presets\, fenmo-render.exe, the manual,
#       LICENSE.txt, THIRD-PARTY-NOTICES.txt and INSTALL.txt, for copying by hand
#   packaging/pack.sh windows-installer WINDOWS-BUILD LINUX-BUILD OUT-DIR
#       OUT-DIR/Fenmo-VERSION-windows-x64-setup.exe, built with makensis (packaging/windows/Fenmo.nsi)
#
# The factory presets are the .vstpreset files the Linux build saves (LINUX-BUILD/presets); a
# Windows build cannot save them, so it packs the Linux ones (the bytes are the same on both).
# The manual is the Linux build's too (its target fenmo_manual). FENMO_PACK_PRESETS names another
# preset folder for the Windows packages (the install tests pack an "earlier" set).
# VERSION is the project version in CMakeLists.txt; FENMO_PACK_VERSION overrides it (the install
# tests build an "earlier" installer with it). Prints the path of what it wrote.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=${FENMO_PACK_VERSION:-$(sed -n 's/^project(Fenmo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")}
[[ -n $version ]] || { echo "pack: no project version in CMakeLists.txt" >&2; exit 2; }

usage() {
    sed -n '3,12s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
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

# The manual the Linux build made (cmake --build LINUX-BUILD --target fenmo_manual).
manual_of() {
    local manual="$1/manual/Fenmo Manual.pdf"
    [[ -f $manual ]] || { echo "pack: $manual is missing (cmake --build $1 --target fenmo_manual)" >&2; exit 2; }
    echo "$manual"
}

# add_documents LINUX-BUILD FOLDER: the manual and the licence files into a package folder.
add_documents() {
    local manual
    manual=$(manual_of "$1")
    cp "$manual" "$source_dir/LICENSE" "$source_dir/THIRD-PARTY-NOTICES.txt" "$2/"
}

pack_linux() {
    local build=$1 out=$2 name="Fenmo-$version-linux-x86_64"
    local vst3="$build/Fenmo_artefacts/Release/VST3/Fenmo.vst3" lv2="$build/Fenmo_artefacts/Release/LV2/Fenmo.lv2"
    need_folder "$vst3" "build the Linux plug-in first"
    need_folder "$lv2" "build the Linux plug-in first"
    check_presets "$build/presets"
    local render="$build/tools/fenmo-render"
    [[ -x $render ]] || { echo "pack: $render is missing (build the target fenmo-render)" >&2; exit 2; }
    local glibc
    glibc=$(glibc_needed "$vst3/Contents/x86_64-linux/Fenmo.so" "$lv2/libFenmo.so" "$render")
    [[ -n $glibc ]] || { echo "pack: cannot tell which glibc Fenmo.so needs" >&2; exit 2; }
    stage "$out" "$name"
    cp -r "$vst3" "$lv2" "$out/$name/"
    cp "$build/presets"/*.vstpreset "$out/$name/presets/"
    cp "$render" "$out/$name/"
    add_documents "$build" "$out/$name"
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

# stage_windows_bundle WINDOWS-BUNDLE LINUX-BUILD FOLDER: FOLDER/Fenmo.vst3, the Windows bundle with
# the Linux bundle's Contents/Resources (moduleinfo.json and the snapshots, which a cross build
# cannot make; the module reports the same on both). Prints the staged bundle.
stage_windows_bundle() {
    local resources="$2/Fenmo_artefacts/Release/VST3/Fenmo.vst3/Contents/Resources"
    [[ -f $resources/moduleinfo.json ]] || { echo "pack: $resources/moduleinfo.json is missing (build the Linux plug-in)" >&2; exit 2; }
    rm -rf "$3/Fenmo.vst3"
    mkdir -p "$3"
    cp -r "$1" "$3/"
    rm -rf "$3/Fenmo.vst3/Contents/Resources"
    cp -r "$resources" "$3/Fenmo.vst3/Contents/"
    echo "$3/Fenmo.vst3"
}

windows_render() {
    local render="$1/tools/fenmo-render.exe"
    [[ -f $render ]] || { echo "pack: $render is missing (tools/build-windows.sh $1 fenmo-render)" >&2; exit 2; }
    echo "$render"
}

# The presets of the Windows packages: the Linux build's, or FENMO_PACK_PRESETS.
windows_presets() { echo "${FENMO_PACK_PRESETS:-$1/presets}"; }

pack_windows_zip() {
    local bundle render linux=$2 out=$3 name="Fenmo-$version-windows-x64" presets
    bundle=$(windows_bundle "$1")
    render=$(windows_render "$1")
    presets=$(windows_presets "$linux")
    check_presets "$presets"
    stage "$out" "$name"
    stage_windows_bundle "$bundle" "$linux" "$out/$name" > /dev/null
    cp "$presets"/*.vstpreset "$out/$name/presets/"
    cp "$render" "$out/$name/"
    add_documents "$linux" "$out/$name"
    # Windows users open text files in Notepad, which wants CR LF.
    mv "$out/$name/LICENSE" "$out/$name/LICENSE.txt"
    for text in LICENSE.txt THIRD-PARTY-NOTICES.txt; do
        sed -i 's/$/\r/' "$out/$name/$text"
    done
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
    local bundle render linux=$2 out=$3 name="Fenmo-$version-windows-x64-setup.exe" presets manual
    bundle=$(windows_bundle "$1")
    render=$(windows_render "$1")
    presets=$(windows_presets "$linux")
    manual=$(manual_of "$linux")
    check_presets "$presets"
    # makensis reads the files relative to the script's folder.
    render=$(realpath "$render")
    manual=$(realpath "$manual")
    linux=$(cd "$linux" && pwd)
    bundle=$(cd "$bundle" && pwd)
    presets=$(cd "$presets" && pwd)
    command -v makensis > /dev/null || { echo "pack: makensis is missing (Debian package nsis)" >&2; exit 2; }
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    local work
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    bundle=$(stage_windows_bundle "$bundle" "$linux" "$work/bundle")
    installer_files "$bundle" "$presets" > "$work/files.nsh"
    sed 's/$/\r/' "$source_dir/LICENSE" > "$work/LICENSE.txt"
    sed 's/$/\r/' "$source_dir/THIRD-PARTY-NOTICES.txt" > "$work/THIRD-PARTY-NOTICES.txt"
    # The bitmaps from the panel as the manual shows it (twice its size).
    local panel="$linux/manual/pictures/panel/default.png"
    [[ -f $panel ]] || { echo "pack: $panel is missing (cmake --build $linux --target fenmo_manual)" >&2; exit 2; }
    /usr/bin/python3 "$source_dir/packaging/windows/installer-bitmaps.py" "$panel" "$work/bitmaps"
    if ! makensis -V2 -WX -DVERSION="$version" -DBUNDLE="$bundle" -DOUTFILE="$out/$name" -DFILES="$work/files.nsh" \
        -DRENDER="$render" -DMANUAL="$manual" -DLICENSE="$work/LICENSE.txt" -DNOTICES="$work/THIRD-PARTY-NOTICES.txt" \
        -DBITMAPS="$work/bitmaps" "$source_dir/packaging/windows/Fenmo.nsi" > "$work/makensis.log" 2>&1; then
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
