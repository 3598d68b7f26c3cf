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

# JUCE's module sources, compiled into the plug-in's library with the warnings above: GCC 12 and
# later take ListenerList's iterator guard, which unhooks itself before it goes out of scope, for
# a dangling pointer in every module that uses it. Those sources alone are built without that
# warning; the project's own code keeps it.
function(fenmo_quiet_juce_module_sources)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
        file(GLOB module_sources ${JUCE_MODULES_DIR}/juce_*/juce_*.cpp)
        set_source_files_properties(${module_sources} DIRECTORY ${CMAKE_SOURCE_DIR}
                                    PROPERTIES COMPILE_OPTIONS -Wno-dangling-pointer)
    endif()
endfunction()
