#!/usr/bin/env bash
# Builds the image libraries JUCE needs for the 64-bit Windows target (Debian's JUCE leaves its
# bundled copies out): libpng and libjpeg-turbo from Debian's source packages, cross-compiled as
# static libraries with the mingw-w64 toolchain into PREFIX. zlib comes from Debian's
# libz-mingw-w64-dev. apt fetches the sources through a private sources list and private state
# folders, so the machine's apt configuration is never changed. Runs once: later calls see the
# stamp in PREFIX and return at once.
#
#   tools/build-windows-libs.sh WORK-DIR
#
# WORK-DIR holds the downloads, the build folders and PREFIX (WORK-DIR/prefix).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${1:?usage: build-windows-libs.sh WORK-DIR}
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
stamp=$prefix/.fenmo-target-libs-1
jobs=${FENMO_JOBS:-4}

[[ -f $stamp ]] && exit 0

# --- sources, from Debian bookworm's source packages -------------------------------------------
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src"
echo "deb-src http://deb.debian.org/debian bookworm main" > "$apt_dir/sources.list"
apt_private=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root" -qq)
if ! ls "$work"/src/libpng1.6_*.dsc "$work"/src/libjpeg-turbo_*.dsc > /dev/null 2>&1; then
    apt-get "${apt_private[@]}" update
    (cd "$work/src" && apt-get "${apt_private[@]}" source --download-only libpng1.6 libjpeg-turbo)
fi

unpack() { # package-name -> prints the unpacked folder
    local dsc folder
    dsc=$(ls "$work"/src/"$1"_*.dsc | head -n 1)
    folder=$work/src/$1
    if [[ ! -d $folder ]]; then
        dpkg-source --no-check -x "$dsc" "$folder" > /dev/null
    fi
    echo "$folder"
}
png_src=$(unpack libpng1.6)
jpeg_src=$(unpack libjpeg-turbo)

cross=(-G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

# --- libpng: static, against the target's zlib -------------------------------------------------
cmake -S "$png_src" -B "$work/build/libpng" "${cross[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DSKIP_INSTALL_FILES=ON -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include > /dev/null
cmake --build "$work/build/libpng" -j "$jobs" --target install > /dev/null

# --- libjpeg-turbo: static, with its SIMD (nasm) -----------------------------------------------
cmake -S "$jpeg_src" -B "$work/build/libjpeg-turbo" "${cross[@]}" -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON > /dev/null
cmake --build "$work/build/libjpeg-turbo" -j "$jobs" --target install > /dev/null
# JUCE's JPEG loader defines JPEG_INTERNALS and so also needs the library's private header.
cp "$jpeg_src/jpegint.h" "$prefix/include/"

touch "$stamp"
echo "build-windows-libs: libpng and libjpeg-turbo installed in $prefix"
