# Google Highway for the engine's vector maths (dsp/VectorMaths.cpp), in one place for every build.
#
# The maths is compiled for each instruction set and Highway's library picks the widest the CPU
# has at run time, on Linux and on Windows. Highway is the static library built from Debian's
# source package (cmake/FenmoTargetLibs.cmake sets hwy_DIR); builds that keep the system's
# libraries (sanitizer builds) use Debian's libhwy-dev, the same release.
#
#   fenmo_use_highway(target)   adds Highway to a target that compiles VectorMaths.cpp

find_package(hwy CONFIG REQUIRED)

function(fenmo_use_highway target)
    target_link_libraries(${target} PRIVATE hwy::hwy)
endfunction()
