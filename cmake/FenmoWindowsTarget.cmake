# What the 64-bit Windows cross build (cmake/mingw-w64-x86_64.cmake) adds to the one build
# description: the target's image libraries, the JUCE package from the host, and a fully static
# runtime. Included from the root CMakeLists.txt when building for Windows with mingw-w64.

# Debian's JUCE leaves out its bundled zlib, libpng and libjpeg. zlib is Debian's mingw package;
# libpng and libjpeg-turbo are built once per build folder from Debian's source packages
# (cmake/FenmoTargetLibs.cmake), in FENMO_TARGET_LIBS_PREFIX.

# libsndfile, libebur128 and libsoxr are Linux packages only: fenmo-render reads and writes WAV
# and AIFF through JUCE here, and its summary has no loudness figures.
set(FENMO_RENDER_SNDFILE OFF)
set(FENMO_RENDER_EBUR128 OFF)
set(FENMO_RENDER_SOXR OFF)

# The JUCE package is the host's: its juceaide is a Linux program, which is what a cross build
# runs. The toolchain's find root would otherwise hide it.
if(NOT JUCE_DIR)
    file(GLOB fenmo_juce_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.*)
    list(GET fenmo_juce_dirs 0 fenmo_juce_dir)
    set(JUCE_DIR "${fenmo_juce_dir}" CACHE PATH "JUCE's CMake package folder")
endif()

# With windows.h read first, libjpeg-turbo's Windows jconfig.h skips its 'boolean' typedef, and
# JUCE, which includes jpeglib.h inside its own namespace, then finds none there. This wrapper
# comes first on the include path and declares it in the including scope.
set(fenmo_jpeg_wrapper_dir "${CMAKE_BINARY_DIR}/target-libs/wrapper")
file(WRITE "${fenmo_jpeg_wrapper_dir}/jpeglib.h.in"
    "#pragma once\n"
    "#ifdef __RPCNDR_H__\n"
    "typedef unsigned char boolean;\n"
    "#endif\n"
    "#include_next <jpeglib.h>\n")
configure_file("${fenmo_jpeg_wrapper_dir}/jpeglib.h.in" "${fenmo_jpeg_wrapper_dir}/jpeglib.h" COPYONLY)

# Static archives named by path, so that no import library (zlib1.dll) is picked instead.
add_library(fenmo_target_image_libs INTERFACE)
target_include_directories(fenmo_target_image_libs SYSTEM INTERFACE
    "${fenmo_jpeg_wrapper_dir}" "${FENMO_TARGET_LIBS_PREFIX}/include")
target_link_libraries(fenmo_target_image_libs INTERFACE
    "${FENMO_TARGET_LIBS_PREFIX}/lib/libpng16.a"
    "${FENMO_TARGET_LIBS_PREFIX}/lib/libjpeg.a"
    "/usr/${FENMO_MINGW_TRIPLE}/lib/libz.a")

# No user has mingw's runtime DLLs: every module and program links libgcc, libstdc++ and
# winpthread statically, and imports only Windows system DLLs.
add_link_options(-static)

# The Windows version resource of a plug-in module (company, description, product name and
# versions from juce_add_plugin's settings). JUCE 7 writes one for applications only; this asks
# its juceaide for the same resources.rc and compiles it into the module.
function(fenmo_add_version_resource shared_code_target module_target)
    get_target_property(generated_dir ${shared_code_target} JUCE_GENERATED_SOURCES_DIRECTORY)
    set(rc_file "${generated_dir}/resources.rc")
    add_custom_command(OUTPUT "${rc_file}"
        COMMAND juce::juceaide rcfile "$<TARGET_PROPERTY:${shared_code_target},JUCE_INFO_FILE>" "${rc_file}"
        DEPENDS "$<TARGET_PROPERTY:${shared_code_target},JUCE_INFO_FILE>"
        VERBATIM)
    target_sources(${module_target} PRIVATE "${rc_file}")
endfunction()
