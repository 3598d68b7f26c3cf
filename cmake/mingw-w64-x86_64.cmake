# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model, so std::thread
# and std::mutex work), of the whole tree (cmake/FenmoWindowsTarget.cmake adds the target's
# libraries and the static runtime) or of the engine tier alone with -DFENMO_DSP_ONLY=ON:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Packages: g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64, libz-mingw-w64-dev, nasm and
# dpkg-dev (to build), wine64 (to run the tests).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FENMO_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${FENMO_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${FENMO_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${FENMO_MINGW_TRIPLE}-windres)
find_program(CMAKE_AR NAMES ${FENMO_MINGW_TRIPLE}-gcc-ar-posix ${FENMO_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${FENMO_MINGW_TRIPLE}-gcc-ranlib-posix ${FENMO_MINGW_TRIPLE}-ranlib)

# mingw-w64's GCC keeps the stack 16-byte aligned only, so aligned moves of spilled 32- and
# 64-byte vectors (Highway's AVX2 and AVX-512 code) would fault; the assembler makes every vector
# move an unaligned one, which costs nothing on CPUs that have those instruction sets.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Libraries, headers and packages come from the target tree only, so the host's own
# GoogleTest (built for Linux) is never picked up; programs come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${FENMO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets CTest and custom commands run the built executables through Wine where it is installed.
find_program(FENMO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(FENMO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${FENMO_WINE})
endif()
