# The warning set JUCE recommends, for code built with or without JUCE.
add_library(fenmo_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(fenmo_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized
        -Wunused-parameter -Wsign-compare -Wsign-conversion -Wunreachable-code
        -Wcast-align -Wno-implicit-fallthrough -Wno-maybe-uninitialized
        -Wno-ignored-qualifiers -Wswitch-enum
        -Wredundant-decls -Wno-strict-overflow -Wshadow
        $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant>)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(fenmo_warnings INTERFACE
        -Wall -Wshadow-all -Wshorten-64-to-32 -Wstrict-aliasing -Wuninitialized
        -Wunused-parameter -Wconversion -Wsign-compare -Wsign-conversion -Wextra-semi
        -Wunreachable-code -Wcast-align -Wno-ignored-qualifiers -Wswitch-enum -Wpedantic
        -Wzero-as-null-pointer-constant -Woverloaded-virtual -Wreorder)
endif()
