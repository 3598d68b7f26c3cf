#!/usr/bin/env bash
# Builds the libraries the plug-in links statically, from Debian bookworm's source packages, once
# per build folder:
#   linux    zlib, libpng, libjpeg-turbo, FreeType (no HarfBuzz, Brotli, bzip2 or PNG glyphs) and
#            Highway, static and position-independent, so that Fenmo.so and libFenmo.so need
#            nothing but the C library
#   windows  libpng, libjpeg-turbo and Highway, cross-compiled with mingw-w64 (zlib is Debian's
#            libz-mingw-w64-dev), which Debian's JUCE leaves out and the engine's dispatch needs
#   windows-bench  Google Benchmark for the Windows build of fenmo-bench (into the same PREFIX)
#   linux-audio  libsndfile with its codecs (FLAC, Ogg, Vorbis, Opus, mpg123, LAME), libebur128
#            and libsoxr, static, for the fenmo-render that ships (into the same PREFIX; no
#            OpenMP, no programs)
# apt fetches the sources through a private sources list and private state folders, so the
# machine's apt configuration is never changed. Only the libraries are built (no tests, examples
# or tools), with Ninja. Later calls see the stamp in PREFIX and return at once.
#
#   tools/build-target-libs.sh linux|windows|windows-bench WORK-DIR
#
# WORK-DIR holds the downloads, the build folders and PREFIX (WORK-DIR/prefix).
# Environment: FENMO_JOBS (parallel jobs, default 4).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage="usage: build-target-libs.sh linux|linux-audio|windows|windows-bench WORK-DIR"
platform=${1:?$usage}
work=${2:?$usage}
jobs=${FENMO_JOBS:-4}
case $platform in
    linux) packages=(zlib libpng1.6 libjpeg-turbo freetype highway) ;;
    windows) packages=(libpng1.6 libjpeg-turbo highway) ;;
    windows-bench) packages=(benchmark) ;;
    linux-audio) packages=(libogg flac libvorbis opus mpg123 lame libsndfile libebur128 libsoxr) ;;
    *) echo "build-target-libs: unknown platform '$platform' (linux, linux-audio, windows or windows-bench)" >&2; exit 2 ;;
esac
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix
# The stamp names what was built: a changed list or recipe gets a new stamp and a rebuild.
stamp=$prefix/.fenmo-target-libs-$platform-3
[[ -f $stamp ]] && exit 0
started=$(date +%s)

# --- sources, from Debian bookworm's source packages -------------------------------------------
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src"
echo "deb-src http://deb.debian.org/debian bookworm main" > "$apt_dir/sources.list"
apt_private=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root" -qq)
missing=()
for package in "${packages[@]}"; do
    ls "$work/src/${package}"_*.dsc > /dev/null 2>&1 || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    apt-get "${apt_private[@]}" update
    # An upstream signature the archive lacks (mpg123's .asc) fails the download of the whole
    # list although every file the build needs arrived; what is really missing is caught below.
    (cd "$work/src" && apt-get "${apt_private[@]}" source --download-only "${missing[@]}") || true
    for package in "${missing[@]}"; do
        ls "$work/src/${package}"_*.dsc > /dev/null 2>&1 ||
            { echo "build-target-libs: could not download the source package $package" >&2; exit 1; }
    done
fi

unpack() { # package-name -> prints the unpacked folder
    local dsc folder
    dsc=$(ls "$work/src/$1"_*.dsc | head -n 1)
    folder=$work/src/$1
    if [[ ! -d $folder ]]; then
        dpkg-source --no-check -x "$dsc" "$folder" > /dev/null
    fi
    echo "$folder"
}

common=(-G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
        -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
if [[ $platform == windows* ]]; then
    # No Wine: nothing of a library's build is run (Highway would run a program that lists its
    # targets, in Wine's default prefix in HOME).
    common+=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" -DFENMO_WINE=OFF)
    zlib_library=/usr/x86_64-w64-mingw32/lib/libz.a
    zlib_include=/usr/x86_64-w64-mingw32/include
else
    zlib_library=$prefix/lib/libz.a
    zlib_include=$prefix/include
fi
with_zlib=(-DZLIB_LIBRARY="$zlib_library" -DZLIB_LIBRARY_RELEASE="$zlib_library" -DZLIB_INCLUDE_DIR="$zlib_include")

# build NAME SOURCE [CMAKE-OPTION...]: configures, builds and installs one library quietly.
build() {
    local name=$1 src=$2 log=$work/build/$1.log
    shift 2
    mkdir -p "$work/build"
    if ! { cmake -S "$src" -B "$work/build/$name" "${common[@]}" "$@" &&
           cmake --build "$work/build/$name" -j "$jobs" --target install; } > "$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "build-target-libs: building $name for $platform failed (log: $log)" >&2
        exit 1
    fi
}

# configure_build NAME SOURCE MAKE-FOLDER CONFIGURE-OPTION...: an autotools library, configured
# in a build folder of its own, only the library folder built and installed.
configure_build() {
    local name=$1 src=$2 folder=$3 log=$work/build/$1.log
    shift 3
    rm -rf "$work/build/$name"
    mkdir -p "$work/build/$name"
    if ! (cd "$work/build/$name" && CFLAGS="-O2 -fPIC" "$src/configure" --prefix="$prefix" --libdir="$prefix/lib" \
              --enable-static --disable-shared --with-pic --disable-dependency-tracking "$@" &&
          make -j "$jobs" -C "$folder" install) > "$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "build-target-libs: building $name failed (log: $log)" >&2
        exit 1
    fi
}

# side_by_side STEP...: runs the steps (functions) at once and waits for all; any failure fails.
side_by_side() {
    local pids=() failed=0 step pid
    for step in "$@"; do
        "$step" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    [[ $failed -eq 0 ]] || exit 1
}

if [[ $platform == linux-audio ]]; then
    libogg() { build libogg "$(unpack libogg)" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF; }
    flac() {
        build flac "$(unpack flac)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
            -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF
    }
    libvorbis() { build libvorbis "$(unpack libvorbis)" -DBUILD_TESTING=OFF; }
    # Opus 1.3.1's release lacks a file its CMake description includes: its configure instead.
    opus() { configure_build opus "$(unpack opus)" . --disable-doc --disable-extra-programs; }
    mpg123() { build mpg123 "$(unpack mpg123)/ports/cmake" -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF; }
    lame() {
        configure_build lame "$(unpack lame)" libmp3lame --disable-frontend --disable-decoder \
            --disable-analyzer-hooks --disable-gtktest
        # lame's library folder installs the library only; its header sits in include/.
        mkdir -p "$prefix/include/lame"
        cp "$work/src/lame/include/lame.h" "$prefix/include/lame/"
    }
    libebur128() { build libebur128 "$(unpack libebur128)" -DENABLE_TESTS=OFF; }
    libsoxr() {
        build libsoxr "$(unpack libsoxr)" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
            -DWITH_LSR_BINDINGS=OFF
    }
    # Their configure steps run on one core each, so the independent libraries build side by
    # side: first those that need nothing, then the Ogg codecs, then libsndfile on all of them.
    side_by_side libogg mpg123 lame libebur128 libsoxr
    side_by_side flac libvorbis opus
    build libsndfile "$(unpack libsndfile)" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_Speex=ON -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON
    touch "$stamp"
    echo "build-target-libs: ${packages[*]} for Linux installed in $prefix ($(( $(date +%s) - started )) s)"
    exit 0
fi

if [[ $platform == windows-bench ]]; then
    # Debian's source takes its version from git, which an unpacked package has not: 0.0.0 makes
    # it use the release number of its project() line.
    build benchmark "$(unpack benchmark)" -DBENCHMARK_ENABLE_TESTING=OFF \
        -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_ENABLE_WERROR=OFF \
        -DBENCHMARK_ENABLE_LIBPFM=OFF -DBENCHMARK_INSTALL_DOCS=OFF -DGIT_VERSION=0.0.0
    touch "$stamp"
    echo "build-target-libs: benchmark for Windows installed in $prefix ($(( $(date +%s) - started )) s)"
    exit 0
fi

# --- zlib (Linux; Windows has Debian's package): the static archive and its two headers only ---
if [[ $platform == linux ]]; then
    # zlib's own configure (Debian's source leaves out what its CMake file needs on Windows),
    # in a copy of the sources, which it builds in place.
    zlib_src=$(unpack zlib)
    rm -rf "$work/build/zlib"
    mkdir -p "$work/build" "$prefix/lib" "$prefix/include"
    cp -r "$zlib_src" "$work/build/zlib"
    if ! (cd "$work/build/zlib" && CFLAGS="-O2 -fPIC" ./configure --static --prefix="$prefix" &&
          make -j "$jobs" libz.a) > "$work/build/zlib.log" 2>&1; then
        tail -n 40 "$work/build/zlib.log" >&2
        echo "build-target-libs: building zlib failed (log: $work/build/zlib.log)" >&2
        exit 1
    fi
    cp "$work/build/zlib/libz.a" "$prefix/lib/"
    cp "$work/build/zlib/zlib.h" "$work/build/zlib/zconf.h" "$prefix/include/"
fi

# --- libpng --------------------------------------------------------------------------------------
build libpng "$(unpack libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
    "${with_zlib[@]}"

# --- libjpeg-turbo, with its SIMD (nasm) ---------------------------------------------------------
jpeg_src=$(unpack libjpeg-turbo)
build libjpeg-turbo "$jpeg_src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
# JUCE's JPEG loader defines JPEG_INTERNALS and so also needs the library's private header.
cp "$jpeg_src/jpegint.h" "$prefix/include/"

# --- FreeType (Linux), on our zlib only ----------------------------------------------------------
if [[ $platform == linux ]]; then
    build freetype "$(unpack freetype)" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON "${with_zlib[@]}"
fi

# --- Highway: the library that picks the widest instruction set at run time ---------------------
highway=(-DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF
         -DHWY_ENABLE_INSTALL=ON -DHWY_WARNINGS_ARE_ERRORS=OFF)
highway_src=$(unpack highway)
build highway "$highway_src" "${highway[@]}"
# The engine uses the header-only maths of the contrib folder, whose libraries are not built.
mkdir -p "$prefix/include/hwy/contrib/math"
cp "$highway_src/hwy/contrib/math/math-inl.h" "$prefix/include/hwy/contrib/math/"

touch "$stamp"
echo "build-target-libs: ${packages[*]} for $platform installed in $prefix ($(( $(date +%s) - started )) s)"
