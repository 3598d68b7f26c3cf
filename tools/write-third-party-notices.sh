#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt: the libraries Fenmo's shipped files carry inside them (the
# modules, fenmo-render), each with its name, the Debian version it is built from, its licence and
# the copyright file of that Debian source package, word for word; then the full texts of the
# licences those files name by reference only. Run it again when a library or its version
# changes (tests/packaging/third-party-notices-test.sh says when).
#
#   tools/write-third-party-notices.sh LINUX-BUILD-DIR > THIRD-PARTY-NOTICES.txt
#
# The target libraries' sources are the ones the build unpacked (LINUX-BUILD-DIR/target-libs/
# src); JUCE, the GCC runtime and the Windows-only libraries come from Debian packages installed
# on this machine, whose copyright files are those of their source packages.
set -euo pipefail

build=${1:?usage: write-third-party-notices.sh LINUX-BUILD-DIR}
sources=$build/target-libs/src
[[ -d $sources ]] || { echo "write-third-party-notices: $sources is missing; build first" >&2; exit 2; }

linux_modules="Fenmo.vst3 and Fenmo.lv2 (Linux), fenmo-render (Linux)"
windows_modules="Fenmo.vst3 and fenmo-render.exe (Windows)"
both="$linux_modules; $windows_modules"
render="fenmo-render (Linux)"

# The libraries: source package, licence, what carries it, and where the copyright file is
# ("src" for a target library the build unpacked, else the installed binary package whose
# copyright file it is).
libraries=(
    "juce|GPL-3 (the GPL licence option of JUCE), with the VST3 SDK under its GPL-3 option (its base/ under BSD-3-Clause) and the LV2 SDK under ISC|$both|juce-modules-source"
    "zlib|Zlib|$both|src"
    "libpng1.6|libpng-2.0|$both|src"
    "libjpeg-turbo|IJG AND BSD-3-Clause AND Zlib|$both|src"
    "freetype|FTL (FreeType Project Licence; FreeType is dual-licensed, Fenmo uses it under the FTL)|$linux_modules|src"
    "highway|Apache-2.0|$both|src"
    "libsndfile|LGPL-2.1-or-later|$render|src"
    "flac|BSD-3-Clause (libFLAC)|$render|src"
    "libogg|BSD-3-Clause|$render|src"
    "libvorbis|BSD-3-Clause|$render|src"
    "opus|BSD-3-Clause|$render|src"
    "mpg123|LGPL-2.1-only|$render|src"
    "lame|LGPL-2.0-or-later|$render|src"
    "libebur128|MIT|$render|src"
    "libsoxr|LGPL-2.1-or-later|$render|src"
    "gcc-12|GPL-3.0-or-later WITH GCC-exception-3.1 (libstdc++ and libgcc, linked statically)|$linux_modules|libstdc++6"
    "libz-mingw-w64|Zlib|$windows_modules|libz-mingw-w64-dev"
    "gcc-mingw-w64|GPL-3.0-or-later WITH GCC-exception-3.1 (libstdc++ and libgcc of GCC 12.2.0 for mingw-w64, linked statically)|$windows_modules|gcc-mingw-w64-base"
    "mingw-w64|ZPL-2.1 AND MIT (the mingw-w64 runtime and winpthreads, linked statically)|$windows_modules|mingw-w64-x86-64-dev"
)

# version PACKAGE WHERE: the Debian version of a source package.
version() {
    if [[ $2 == src ]]; then
        sed -n 's/^Version: //p' "$(ls "$sources/$1"_*.dsc | head -n 1)"
    else
        dpkg-query -W -f='${source:Version}' "$2"
    fi
}

copyright_file() {
    if [[ $2 == src ]]; then echo "$sources/$1/debian/copyright"; else echo "/usr/share/doc/$2/copyright"; fi
}

rule() { printf '%s\n' "=============================================================================================="; }

cat << 'EOF'
Fenmo: third-party notices

Fenmo is licensed under the GNU General Public License, version 3 or (at your option) any later
version (LICENSE). Its files carry the libraries below inside them, built from the Debian 12
("bookworm") source packages named. Each entry gives the library, the Debian version, its
licence and where Fenmo uses it, followed by the copyright file of that Debian source package,
word for word. The licences those files name without quoting them in full follow at the end;
the GNU GPL version 3 is in LICENSE.

Contents
EOF
for entry in "${libraries[@]}"; do
    IFS='|' read -r package licence used where <<< "$entry"
    printf '  %-16s %-32s %s\n' "$package" "$(version "$package" "$where")" "${licence%% (*}"
done
echo
for entry in "${libraries[@]}"; do
    IFS='|' read -r package licence used where <<< "$entry"
    file=$(copyright_file "$package" "$where")
    [[ -f $file ]] || { echo "write-third-party-notices: $file is missing" >&2; exit 1; }
    rule
    echo "Library:  $package"
    echo "Version:  $(version "$package" "$where") (Debian source package $package)"
    echo "Licence:  $licence"
    echo "Used in:  $used"
    rule
    echo
    cat "$file"
    echo
done

for licence in LGPL-2.1 LGPL-2 GPL-2 Apache-2.0; do
    rule
    echo "Licence text: $licence (/usr/share/common-licenses/$licence of Debian's base-files)"
    rule
    echo
    cat "/usr/share/common-licenses/$licence"
    echo
done
rule
echo "Licence text: FTL, the FreeType Project Licence (docs/FTL.TXT of the freetype sources)"
rule
echo
cat "$sources/freetype/docs/FTL.TXT"
