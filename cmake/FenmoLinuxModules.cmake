# Self-contained Linux modules: Fenmo.so (VST3) and libFenmo.so (LV2) carry their own libstdc++,
# libgcc and image libraries and export only their entry points, so they need nothing but glibc
# and never clash with a host's own libstdc++ or libpng. tools/check-linux-module.sh checks this.
#
#   fenmo_make_self_contained(target exports.map)

function(fenmo_make_self_contained target export_map)
    # arc4random for the static libstdc++, which would otherwise need glibc 2.36; and the static
    # libstdc++'s emergency pool freed when the module is unloaded.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/linux/GlibcCompat.c
                                     ${PROJECT_SOURCE_DIR}/plugin/linux/RuntimePool.cpp)
    target_link_options(${target} PRIVATE
        -static-libstdc++
        -static-libgcc
        # Symbols of the static archives (libstdc++ too) stay inside the module...
        LINKER:--exclude-libs,ALL
        # ...and of our own only the entry points are visible.
        LINKER:--version-script=${export_map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${export_map})
endfunction()
