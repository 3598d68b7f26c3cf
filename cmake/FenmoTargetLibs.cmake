# The libraries the plug-in links statically, built once per build folder from Debian's source
# packages by tools/build-target-libs.sh (the same script and recipe for both platforms):
#   - Linux (unless FENMO_SELF_CONTAINED is off): zlib, libpng, libjpeg-turbo, FreeType and
#     Highway, static and position-independent, so Fenmo.so and libFenmo.so need only the C
#     library. Everything in such a build (plug-in, tools, tests) compiles against these headers,
#     so the modules and the code that links the shared-code library always agree. Also
#     libsndfile with its codecs, libebur128 and libsoxr for fenmo-render, which ships too.
#   - Windows (mingw-w64): libpng, libjpeg-turbo and Highway; zlib is Debian's mingw package.
#     With FENMO_BUILD_BENCH also Google Benchmark, for the Windows fenmo-bench.
# Included from the root CMakeLists.txt before anything else is added. Sets
# FENMO_TARGET_LIBS_PREFIX (empty when the build uses the system's libraries).

if(MINGW)
    set(fenmo_target_platform windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # Sanitizer builds test the code, not what ships: they keep the system's libraries.
    if(FENMO_SANITIZE)
        set(fenmo_self_contained_default OFF)
    else()
        set(fenmo_self_contained_default ON)
    endif()
    option(FENMO_SELF_CONTAINED "Link the plug-in's libraries statically, built from Debian's sources"
           ${fenmo_self_contained_default})
    if(FENMO_SELF_CONTAINED)
        set(fenmo_target_platform linux)
    endif()
endif()

set(FENMO_TARGET_LIBS_PREFIX "")
if(NOT fenmo_target_platform)
    return()
endif()

set(FENMO_TARGET_LIBS_DIR "${CMAKE_BINARY_DIR}/target-libs" CACHE PATH
    "Work folder of the libraries built from Debian's source packages")
set(FENMO_TARGET_LIBS_PREFIX "${FENMO_TARGET_LIBS_DIR}/prefix")
if(NOT EXISTS "${FENMO_TARGET_LIBS_PREFIX}/.fenmo-target-libs-${fenmo_target_platform}-3")
    message(STATUS "Building the ${fenmo_target_platform} target libraries from Debian's source packages")
    execute_process(
        COMMAND "${CMAKE_CURRENT_LIST_DIR}/../tools/build-target-libs.sh" ${fenmo_target_platform}
                "${FENMO_TARGET_LIBS_DIR}"
        RESULT_VARIABLE fenmo_target_libs_result)
    if(NOT fenmo_target_libs_result EQUAL 0)
        message(FATAL_ERROR "Building the ${fenmo_target_platform} target libraries failed")
    endif()
endif()
# fenmo-render's audio libraries, a list and stamp of their own, so that the image libraries of
# an existing build folder are not built again for them.
if(fenmo_target_platform STREQUAL "linux"
   AND NOT EXISTS "${FENMO_TARGET_LIBS_PREFIX}/.fenmo-target-libs-linux-audio-3")
    message(STATUS "Building fenmo-render's audio libraries from Debian's source packages")
    execute_process(
        COMMAND "${CMAKE_CURRENT_LIST_DIR}/../tools/build-target-libs.sh" linux-audio "${FENMO_TARGET_LIBS_DIR}"
        RESULT_VARIABLE fenmo_target_libs_result)
    if(NOT fenmo_target_libs_result EQUAL 0)
        message(FATAL_ERROR "Building fenmo-render's audio libraries failed")
    endif()
endif()
# The Windows fenmo-bench also needs Google Benchmark for the target.
if(fenmo_target_platform STREQUAL "windows" AND FENMO_BUILD_BENCH)
    if(NOT EXISTS "${FENMO_TARGET_LIBS_PREFIX}/.fenmo-target-libs-windows-bench-3")
        execute_process(
            COMMAND "${CMAKE_CURRENT_LIST_DIR}/../tools/build-target-libs.sh" windows-bench
                    "${FENMO_TARGET_LIBS_DIR}"
            RESULT_VARIABLE fenmo_target_libs_result)
        if(NOT fenmo_target_libs_result EQUAL 0)
            message(FATAL_ERROR "Building Google Benchmark for the Windows target failed")
        endif()
    endif()
    set(benchmark_DIR "${FENMO_TARGET_LIBS_PREFIX}/lib/cmake/benchmark" CACHE PATH
        "Google Benchmark's CMake package" FORCE)
endif()
# Highway's package from the prefix (cmake/FenmoHighway.cmake), never the system's.
set(hwy_DIR "${FENMO_TARGET_LIBS_PREFIX}/lib/cmake/hwy" CACHE PATH "Highway's CMake package" FORCE)

if(fenmo_target_platform STREQUAL "linux")
    # JUCE's Linux modules ask pkg-config for freetype2 (juce_graphics) and libpng/libjpeg, and
    # juce_core links "z". These targets, defined first, take the place of JUCE's pkg-config
    # ones; the link folder makes "-lz" find the static zlib before the system's.
    set(fenmo_lib "${FENMO_TARGET_LIBS_PREFIX}/lib")
    add_library(pkgconfig_juce_graphics_LINUX_DEPS INTERFACE)
    add_library(juce::pkgconfig_juce_graphics_LINUX_DEPS ALIAS pkgconfig_juce_graphics_LINUX_DEPS)
    target_include_directories(pkgconfig_juce_graphics_LINUX_DEPS SYSTEM INTERFACE
        "${FENMO_TARGET_LIBS_PREFIX}/include/freetype2")
    target_link_libraries(pkgconfig_juce_graphics_LINUX_DEPS INTERFACE
        "${fenmo_lib}/libfreetype.a" "${fenmo_lib}/libz.a")
    target_link_directories(pkgconfig_juce_graphics_LINUX_DEPS INTERFACE "${fenmo_lib}")

    add_library(pkgconfig_JUCE_IMG_LINUX_DEPS INTERFACE)
    add_library(juce::pkgconfig_JUCE_IMG_LINUX_DEPS ALIAS pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_include_directories(pkgconfig_JUCE_IMG_LINUX_DEPS SYSTEM INTERFACE
        "${FENMO_TARGET_LIBS_PREFIX}/include")
    target_link_libraries(pkgconfig_JUCE_IMG_LINUX_DEPS INTERFACE
        "${fenmo_lib}/libpng16.a" "${fenmo_lib}/libjpeg.a" "${fenmo_lib}/libz.a")
    target_link_directories(pkgconfig_JUCE_IMG_LINUX_DEPS INTERFACE "${fenmo_lib}")

    # fenmo-render's: libsndfile before the codecs it calls, each codec before the Ogg container.
    add_library(fenmo_target_audio_libs INTERFACE)
    target_include_directories(fenmo_target_audio_libs SYSTEM INTERFACE "${FENMO_TARGET_LIBS_PREFIX}/include")
    target_link_libraries(fenmo_target_audio_libs INTERFACE
        "${fenmo_lib}/libsndfile.a" "${fenmo_lib}/libFLAC.a" "${fenmo_lib}/libvorbisenc.a"
        "${fenmo_lib}/libvorbis.a" "${fenmo_lib}/libopus.a" "${fenmo_lib}/libogg.a"
        "${fenmo_lib}/libmpg123.a" "${fenmo_lib}/libmp3lame.a" "${fenmo_lib}/libebur128.a"
        "${fenmo_lib}/libsoxr.a" m)

    # What code linking the shared-code library needs besides JUCE's own (tools, tests).
    add_library(fenmo_target_image_libs INTERFACE)
    target_link_libraries(fenmo_target_image_libs INTERFACE
        pkgconfig_juce_graphics_LINUX_DEPS pkgconfig_JUCE_IMG_LINUX_DEPS ${CMAKE_DL_LIBS} pthread)
endif()
