#!/usr/bin/env bash
# Every library linked statically into what the packages carry has its entry in
# THIRD-PARTY-NOTICES.txt, at the Debian version the build used: the link commands of the shipped
# targets (build.ninja) name the archives. An archive of the target libraries is mapped to its
# source package below and its version read from the .dsc the build unpacked (one of no known
# package fails: a new library needs its notice); an archive of the system (mingw's zlib) and the
# runtime a static link pulls in (libstdc++, and winpthreads on Windows) are looked up with dpkg,
# as is JUCE. LICENSE is the GNU GPL 3 as Debian's base-files ships it, and the README names the
# licence. Works on the Linux build (ctest) and on the Windows cross build (run-windows-tests.sh).
#
#   third-party-notices-test.sh BUILD-DIR TARGET...
set -euo pipefail

build=$(cd "${1:?usage: third-party-notices-test.sh BUILD-DIR TARGET...}" && pwd)
shift
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
notices=$source_dir/THIRD-PARTY-NOTICES.txt
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# The source package each static archive of the target libraries comes from.
package_of() {
    case $1 in
        libz.a) echo zlib ;;
        libpng16.a) echo libpng1.6 ;;
        libjpeg.a) echo libjpeg-turbo ;;
        libfreetype.a) echo freetype ;;
        libhwy.a | libhwy_contrib.a) echo highway ;;
        libsndfile.a) echo libsndfile ;;
        libFLAC.a) echo flac ;;
        libogg.a) echo libogg ;;
        libvorbis.a | libvorbisenc.a | libvorbisfile.a) echo libvorbis ;;
        libopus.a) echo opus ;;
        libmpg123.a) echo mpg123 ;;
        libmp3lame.a) echo lame ;;
        libebur128.a) echo libebur128 ;;
        libsoxr.a) echo libsoxr ;;
        *) return 1 ;;
    esac
}

# has_entry PACKAGE VERSION: the notices hold PACKAGE's entry with that version.
has_entry() {
    awk -v package="$1" -v version="$2" '
        $0 == "Library:  " package { seen = 1; next }
        seen && /^Version:  / { found = index($0, "Version:  " version " ") == 1; exit }
        END { exit !found }' "$notices"
}

check_entry() { # package version what
    if has_entry "$1" "$2"; then
        pass "$1 $2 ($3)"
    else
        fail "THIRD-PARTY-NOTICES.txt has no entry for $1 $2 ($3); tools/write-third-party-notices.sh writes it"
    fi
}

# system_entry FILE WHAT: the entry of the Debian source package that installed FILE.
system_entry() {
    local file package
    file=$(realpath "$1")
    package=$(dpkg-query -S "$file" 2> /dev/null | head -n 1 | cut -d: -f1 || true)
    [[ -n $package ]] || { fail "no Debian package installed $file ($2)"; return; }
    check_entry "$(dpkg-query -W -f='${source:Package}' "$package")" \
        "$(dpkg-query -W -f='${source:Version}' "$package")" "$2"
}

[[ -f $notices ]] || { echo "third-party-notices-test: $notices is missing" >&2; exit 1; }
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $compiler ]] || { echo "third-party-notices-test: no C++ compiler in $build/CMakeCache.txt" >&2; exit 1; }
for target in "$@"; do
    # The target's link command: the last command ninja runs for it.
    link=$(ninja -C "$build" -t commands "$target" | tail -n 1)
    [[ -n $link ]] || { fail "no link command for $target"; continue; }
    archives=$(tr ' ' '\n' <<< "$link" | grep -E '\.a$' | grep -E "(^|/)target-libs/prefix/lib/[^/]+\.a$" | sort -u || true)
    [[ -n $archives ]] || fail "$target links no target library (is this a self-contained build?)"
    for archive in $archives; do
        name=$(basename "$archive")
        if ! package=$(package_of "$name"); then
            fail "$target links $name, of no source package this test knows: add its notice and its package here"
            continue
        fi
        dsc=$(ls "$build/target-libs/src/$package"_*.dsc 2> /dev/null | head -n 1)
        [[ -n $dsc ]] || { fail "no source package $package in $build/target-libs/src"; continue; }
        check_entry "$package" "$(sed -n 's/^Version: //p' "$dsc")" "$name in $target"
    done
    for archive in $(tr ' ' '\n' <<< "$link" | grep -E '^/usr/.*\.a$' | sort -u || true); do
        system_entry "$archive" "$(basename "$archive") in $target"
    done
    # JUCE's modules are compiled into every shipped target, from Debian's juce-modules-source.
    check_entry juce "$(dpkg-query -W -f='${source:Version}' juce-modules-source)" "JUCE in $target"
    if tr ' ' '\n' <<< "$link" | grep -qxE -- '-static-libstdc\+\+|-static'; then
        system_entry "$("$compiler" -print-file-name=libstdc++.a)" "libstdc++ in $target"
    fi
    if tr ' ' '\n' <<< "$link" | grep -qx -- '-static' && [[ $compiler == *mingw* ]]; then
        system_entry "$("$compiler" -print-file-name=libwinpthread.a)" "winpthreads in $target"
    fi
done

if cmp -s "$source_dir/LICENSE" /usr/share/common-licenses/GPL-3; then
    pass "LICENSE is the GNU GPL version 3"
else
    fail "LICENSE is not /usr/share/common-licenses/GPL-3"
fi
if grep -q 'GPL-3.0-or-later' "$source_dir/README.md"; then
    pass "the README names the licence"
else
    fail "the README does not say GPL-3.0-or-later"
fi

if [[ $failures -gt 0 ]]; then
    echo "third-party-notices-test: $failures check(s) FAILED" >&2
    exit 1
fi
echo "third-party-notices-test: all checks passed"
