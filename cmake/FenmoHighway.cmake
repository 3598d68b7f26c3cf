# Google Highway for the engine's vector maths (dsp/VectorMaths.cpp), in one place for every build.
#
# Native Linux builds use Debian's libhwy-dev: the maths is compiled for each instruction set and
# libhwy picks the widest the CPU has at run time. Cross builds for Windows (engine only or the
# whole plug-in) take the same Highway headers header-only, with static dispatch: the baseline
# instruction set only, so no Highway library is needed for the target.
#
#   fenmo_use_highway(target)   adds Highway to a target that compiles VectorMaths.cpp

if(CMAKE_CROSSCOMPILING)
    set(FENMO_HWY_HEADERS_DIR "/usr/include" CACHE PATH "Folder holding the host's hwy/ headers")
    if(NOT EXISTS "${FENMO_HWY_HEADERS_DIR}/hwy/highway.h")
        message(FATAL_ERROR "Highway headers not found in ${FENMO_HWY_HEADERS_DIR} (install libhwy-dev)")
    endif()
    # A private copy, so the cross compiler never sees the rest of the host's /usr/include.
    set(FENMO_HWY_INCLUDE "${CMAKE_BINARY_DIR}/highway-include")
    file(COPY "${FENMO_HWY_HEADERS_DIR}/hwy" DESTINATION "${FENMO_HWY_INCLUDE}")
else()
    find_package(hwy CONFIG REQUIRED)
endif()

function(fenmo_use_highway target)
    if(CMAKE_CROSSCOMPILING)
        target_include_directories(${target} SYSTEM PRIVATE "${FENMO_HWY_INCLUDE}")
        target_compile_definitions(${target} PRIVATE HWY_COMPILE_ONLY_STATIC HWY_STATIC_DEFINE)
    else()
        target_link_libraries(${target} PRIVATE hwy::hwy)
    endif()
endfunction()
