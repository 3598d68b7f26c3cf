#!/bin/sh
# Installs Fenmo @VERSION@ from this folder, or removes it again.
#
#   ./install.sh                         for you: ~/.vst3, ~/.lv2, ~/.vst3/presets/Corvane/Fenmo,
#                                        fenmo-render into ~/.local/bin, the manual and the
#                                        licences into ~/.local/share/doc/fenmo
#   ./install.sh --system                for every user (as root): /usr/lib/vst3, /usr/lib/lv2,
#                                        /usr/share/vst3/presets/Corvane/Fenmo, /usr/local/bin,
#                                        /usr/share/doc/fenmo
#   ./install.sh --uninstall [--system]  removes what an earlier install put there
#
# Every install lists what it created (files and folders) in ~/.local/share/corvane-fenmo/
# installed-files, or /var/lib/corvane-fenmo/installed-files for --system. An install over an
# earlier one first removes what that one listed; --uninstall removes exactly what is listed and
# folders only when they are empty, so presets of your own in the preset folder stay. DESTDIR
# puts a --system install under another root (for packagers).
set -eu

version='@VERSION@'
glibc_needed='@GLIBC@'
program=install.sh
manual='Fenmo Manual.pdf'
here=$(cd "$(dirname "$0")" && pwd)

usage() {
    cat << EOF
usage: ./install.sh [--system] [--uninstall]
  (no option)   install Fenmo $version for you into ~/.vst3, ~/.lv2 and ~/.vst3/presets/Corvane/Fenmo,
                fenmo-render into ~/.local/bin, the manual into ~/.local/share/doc/fenmo
  --system      install for every user into /usr/lib/vst3, /usr/lib/lv2,
                /usr/share/vst3/presets/Corvane/Fenmo, /usr/local/bin and /usr/share/doc/fenmo
                (needs root: sudo ./install.sh --system)
  --uninstall   remove what an earlier install put there (with --system: the system install)
EOF
}

die() {
    echo "$program: error: $*" >&2
    exit 1
}

# plural COUNT WORD: "1 file", "2 files".
plural() { if [ "$1" -eq 1 ]; then echo "$1 $2"; else echo "$1 $2s"; fi; }

mode=install
scope=user
for argument in "$@"; do
    case $argument in
        --system) scope=system ;;
        --uninstall) mode=uninstall ;;
        -h | --help)
            usage
            exit 0
            ;;
        *)
            echo "$program: error: unknown option \"$argument\"" >&2
            usage >&2
            exit 2
            ;;
    esac
done

if [ "$scope" = system ]; then
    base=${DESTDIR:-}
    vst3_dir=$base/usr/lib/vst3
    lv2_dir=$base/usr/lib/lv2
    preset_dir=$base/usr/share/vst3/presets/Corvane/Fenmo
    bin_dir=$base/usr/local/bin
    doc_dir=$base/usr/share/doc/fenmo
    list_dir=$base/var/lib/corvane-fenmo
    hint=" (a system install needs root: sudo ./install.sh --system)"
    where="for every user"
else
    [ -z "${DESTDIR:-}" ] || die "DESTDIR is only for --system installs"
    case ${HOME:-} in
        /?*) ;;
        *) die "HOME (\"${HOME:-}\") is not an absolute path" ;;
    esac
    base=${HOME%/}
    vst3_dir=$base/.vst3
    lv2_dir=$base/.lv2
    preset_dir=$base/.vst3/presets/Corvane/Fenmo
    data_home=$base/.local/share
    case ${XDG_DATA_HOME:-} in
        /?*) data_home=${XDG_DATA_HOME%/} ;;
    esac
    list_dir=$data_home/corvane-fenmo
    bin_dir=$base/.local/bin
    doc_dir=$data_home/doc/fenmo
    hint=""
    where="for you"
fi
list=$list_dir/installed-files

# --- what an install list may name ------------------------------------------------------------
# Only Fenmo's own places are touched, whatever a list says: files inside the two bundles and
# the documentation folder, .vstpreset files directly in the preset folder and fenmo-render in
# the program folder; folders are only ever removed when empty.
plain_path() {
    case $1 in
        */../* | */.. | */./* | */. | */) return 1 ;;
    esac
    return 0
}

is_fenmo_file() {
    plain_path "$1" || return 1
    case $1 in
        "$vst3_dir"/Fenmo.vst3/* | "$lv2_dir"/Fenmo.lv2/* | "$doc_dir"/* | "$bin_dir"/fenmo-render) return 0 ;;
        "$preset_dir"/*.vstpreset)
            case ${1#"$preset_dir"/} in
                */*) return 1 ;;
            esac
            return 0
            ;;
    esac
    return 1
}

is_fenmo_folder() {
    plain_path "$1" || return 1
    case $1 in
        "$vst3_dir"/Fenmo.vst3 | "$vst3_dir"/Fenmo.vst3/* | "$lv2_dir"/Fenmo.lv2 | "$lv2_dir"/Fenmo.lv2/*) return 0 ;;
        "$doc_dir" | "$doc_dir"/*) return 0 ;;
        "$list_dir") return 0 ;;
        "$base"/*) ;;
        *) return 1 ;;
    esac
    # A folder on the way to one of the places, which the install created (~/.vst3, ...).
    for place in "$vst3_dir" "$lv2_dir" "$preset_dir" "$list_dir" "$bin_dir" "$doc_dir"; do
        case $place in
            "$1" | "$1"/*) return 0 ;;
        esac
    done
    return 1
}

# --- removing what a list names ---------------------------------------------------------------
# remove_listed LIST: removes the files the list names, then its folders that are empty, deepest
# first. Prints how many files it removed.
remove_listed() {
    folders=""
    removed=0
    while IFS= read -r line; do
        path=${line#* }
        case $line in
            "file "*)
                if ! is_fenmo_file "$path"; then
                    echo "$program: left alone: $path (not one of Fenmo's files)" >&2
                elif [ -e "$path" ] || [ -L "$path" ]; then
                    rm -f "$path"
                    removed=$((removed + 1))
                fi
                ;;
            "dir "*)
                if is_fenmo_folder "$path"; then
                    folders="$folders$path
"
                else
                    echo "$program: left alone: $path (not one of Fenmo's folders)" >&2
                fi
                ;;
        esac
    done < "$1"
    rm -f "$1"
    printf '%s' "$folders" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f 2- | while IFS= read -r folder; do
        rmdir "$folder" 2> /dev/null || true
    done
    echo "$removed"
}

# The folders an earlier install created that are still there (holding files of the user's).
surviving_folders() {
    sed -n 's/^dir //p' "$1" | while IFS= read -r folder; do
        if [ -d "$folder" ] && is_fenmo_folder "$folder"; then
            printf '%s\n' "$folder"
        fi
    done
}

uninstall() {
    [ -f "$list" ] || die "no Fenmo installed by install.sh $where (no list at $list)"
    [ -w "$list_dir" ] || die "cannot change $list_dir$hint"
    count=$(remove_listed "$list")
    kept=$(find "$preset_dir" -type f 2> /dev/null | wc -l)
    echo "Fenmo removed $where: $(plural "$count" file)."
    if [ "$kept" -gt 0 ]; then
        echo "Left alone in $preset_dir: $(plural "$kept" file) of your own."
    fi
}

# --- installing -------------------------------------------------------------------------------
record() { printf '%s %s\n' "$1" "$2" >> "$list"; }

# make_folders DIR: creates DIR and the missing folders above it, listing each one it creates.
make_folders() {
    [ -d "$1" ] && return 0
    make_folders "$(dirname "$1")"
    mkdir "$1" 2> /dev/null || die "cannot create $1$hint"
    record dir "$1"
}

glibc_version() { getconf GNU_LIBC_VERSION 2> /dev/null | awk '$1 == "glibc" { print $2 }'; }

check_glibc() {
    have=$(glibc_version)
    [ -n "$have" ] || die "this system's C library is not glibc; Fenmo needs glibc $glibc_needed or newer"
    if ! awk -v have="$have" -v need="$glibc_needed" 'BEGIN {
            split(have, h, "."); split(need, n, ".")
            exit !(h[1] + 0 > n[1] + 0 || (h[1] + 0 == n[1] + 0 && h[2] + 0 >= n[2] + 0)) }'; then
        die "this system has glibc $have; Fenmo needs glibc $glibc_needed or newer"
    fi
}

# copy_bundle NAME DIR: DIR/NAME becomes this folder's NAME, every file and folder of it listed.
copy_bundle() {
    if [ -e "$2/$1" ] || [ -L "$2/$1" ]; then
        echo "Replacing the $1 that was in $2."
        rm -rf "${2:?}/$1"
    fi
    cp -R "$here/$1" "$2/" 2> /dev/null || die "cannot copy $1 into $2$hint"
    chmod -R u+rwX,go+rX,go-w "$2/$1"
    find "$2/$1" -type d | sed 's/^/dir /' >> "$list"
    find "$2/$1" ! -type d | sed 's/^/file /' >> "$list"
}

install_presets() {
    presets=0
    for preset in "$here"/presets/*.vstpreset; do
        [ -f "$preset" ] || continue
        target=$preset_dir/$(basename "$preset")
        if [ -e "$target" ] && ! cmp -s "$preset" "$target"; then
            echo "Kept $target: a preset of that name that is not Fenmo's."
            continue
        fi
        cp "$preset" "$target" 2> /dev/null || die "cannot copy $(basename "$preset") into $preset_dir$hint"
        chmod 644 "$target"
        record file "$target"
        presets=$((presets + 1))
    done
}

# install_file SOURCE DIR MODE: copies one file of this folder into DIR, listed.
install_file() {
    target=$2/$(basename "$1")
    rm -f "$target"
    cp "$1" "$target" 2> /dev/null || die "cannot copy $(basename "$1") into $2$hint"
    chmod "$3" "$target"
    record file "$target"
}

install() {
    for part in Fenmo.vst3 Fenmo.lv2 presets; do
        [ -d "$here/$part" ] || die "$here/$part is missing; run install.sh from the unpacked Fenmo folder"
    done
    for part in fenmo-render "$manual" LICENSE THIRD-PARTY-NOTICES.txt; do
        [ -f "$here/$part" ] || die "$here/$part is missing; run install.sh from the unpacked Fenmo folder"
    done
    check_glibc

    carried=""
    if [ -f "$list" ]; then
        [ -w "$list_dir" ] || die "cannot change $list_dir$hint"
        carried=$(surviving_folders "$list")
        remove_listed "$list" > /dev/null
        carried=$(printf '%s\n' "$carried" | while IFS= read -r folder; do
            if [ -n "$folder" ] && [ -d "$folder" ]; then printf '%s\n' "$folder"; fi
        done)
    fi

    # The list's own folders are created before the list can name them.
    created=$(make_list_folders)
    printf '# Fenmo %s, installed %s by install.sh\n' "$version" "$where" > "$list" 2> /dev/null \
        || die "cannot write $list$hint"
    printf '%s\n%s\n' "$carried" "$created" | while IFS= read -r folder; do
        if [ -n "$folder" ]; then record dir "$folder"; fi
    done

    make_folders "$vst3_dir"
    make_folders "$lv2_dir"
    make_folders "$preset_dir"
    make_folders "$bin_dir"
    make_folders "$doc_dir"
    copy_bundle Fenmo.vst3 "$vst3_dir"
    copy_bundle Fenmo.lv2 "$lv2_dir"
    install_presets
    install_file "$here/fenmo-render" "$bin_dir" 755
    for part in "$manual" LICENSE THIRD-PARTY-NOTICES.txt; do
        install_file "$here/$part" "$doc_dir" 644
    done

    echo "Fenmo $version installed $where:"
    echo "  $vst3_dir/Fenmo.vst3"
    echo "  $lv2_dir/Fenmo.lv2"
    echo "  $(plural "$presets" preset) in $preset_dir"
    echo "  $bin_dir/fenmo-render"
    echo "  $doc_dir/$manual"
    case ":${PATH:-}:" in
        *":$bin_dir:"*) ;;
        *) echo "$bin_dir is not on your PATH: add it to run fenmo-render by name." ;;
    esac
    if [ "$scope" = system ]; then
        echo "sudo ./install.sh --system --uninstall removes it again."
    else
        echo "./install.sh --uninstall removes it again."
    fi
}

# Prints the folders it creates for the list, one a line, parents first.
make_list_folders() {
    missing=""
    folder=$list_dir
    while [ ! -d "$folder" ]; do
        missing="$folder
$missing"
        folder=$(dirname "$folder")
    done
    mkdir -p "$list_dir" 2> /dev/null || die "cannot create $list_dir$hint"
    printf '%s' "$missing"
}

if [ "$mode" = uninstall ]; then
    uninstall
else
    install
fi
