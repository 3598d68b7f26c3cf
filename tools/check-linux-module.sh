#!/usr/bin/env bash
# Checks a built Linux plug-in module the way another distribution sees it: it may need only
# glibc's libraries, no libstdc++/libgcc symbol versions, glibc symbols no newer than 2.35
# (Ubuntu 22.04, Fedora 36, Debian 12), and it must export exactly its entry points. With a
# loader (fenmo-load-module, which links only the C library) it also loads the module with
# LD_DEBUG=files: every object loaded must be glibc's, or an X11 client library JUCE opens by
# name (and what those need), and the entry points must work. The program that ships (fenmo-render)
# is checked the same way, with no exports to check, and run with --help instead of loaded.
#
#   tools/check-linux-module.sh vst3 path/to/Fenmo.vst3/Contents/x86_64-linux/Fenmo.so [LOADER]
#   tools/check-linux-module.sh lv2 path/to/Fenmo.lv2/libFenmo.so [LOADER]
#   tools/check-linux-module.sh program path/to/fenmo-render
#
# Prints one line per check and exits non-zero when any fails.
set -euo pipefail

kind=${1:?usage: check-linux-module.sh vst3|lv2|program MODULE [LOADER]}
module=${2:?usage: check-linux-module.sh vst3|lv2|program MODULE [LOADER]}
loader=${3:-}
newest_glibc=2.35
case $kind in
    vst3) entry_points=(GetPluginFactory ModuleEntry ModuleExit); load_args=(Fenmo) ;;
    lv2) entry_points=(lv2_descriptor lv2ui_descriptor); load_args=(https://corvane.com/plugins/fenmo) ;;
    program) entry_points=() ;;
    *) echo "check-linux-module: unknown module kind '$kind' (vst3, lv2 or program)" >&2; exit 2 ;;
esac
failures=0
pass() { echo "  ok: $*"; }
fail() {
    echo "  FAILED: $*" >&2
    failures=$((failures + 1))
}
[[ -f $module ]] || { echo "check-linux-module: $module not found" >&2; exit 2; }

# glibc's own libraries: what a module may need.
glibc_libs=(libc.so.6 libm.so.6 ld-linux-x86-64.so.2 libpthread.so.0 libdl.so.2 librt.so.1)
is_glibc() { [[ " ${glibc_libs[*]} " == *" $1 "* ]]; }

# --- format ---------------------------------------------------------------------------------------
header=$(readelf -h "$module")
if [[ $kind == program ]]; then
    # A position-independent executable has the shared object's type, and an interpreter.
    if grep -q "ELF64" <<< "$header" && grep -q "X86-64" <<< "$header" && readelf -l "$module" | grep -q "INTERP"; then
        pass "x86-64 ELF executable"
    else
        fail "not an x86-64 ELF executable"
    fi
elif grep -q "ELF64" <<< "$header" && grep -q "DYN" <<< "$header" && grep -q "X86-64" <<< "$header"; then
    pass "x86-64 ELF shared object"
else
    fail "not an x86-64 ELF shared object"
fi

# --- NEEDED: glibc only ---------------------------------------------------------------------------
needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
foreign=()
for name in $needed; do is_glibc "$name" || foreign+=("$name"); done
if [[ ${#foreign[@]} -eq 0 ]]; then
    pass "needs only glibc: $(tr '\n' ' ' <<< "$needed")"
else
    fail "needs libraries other distributions may lack or name differently: ${foreign[*]}"
fi

# --- symbol versions ------------------------------------------------------------------------------
dynamic=$(objdump -T "$module")
runtime=$(grep -oE '\b(GLIBCXX|CXXABI|GCC)_[0-9.]+' <<< "$dynamic" | sort -Vu | tr '\n' ' ' || true)
if [[ -z $runtime ]]; then
    pass "no libstdc++ or libgcc symbol versions"
else
    fail "refers to libstdc++/libgcc symbol versions: $runtime"
fi
highest=$(grep -oE '\bGLIBC_[0-9.]+' <<< "$dynamic" | sed 's/GLIBC_//' | sort -Vu | tail -n 1 || true)
if [[ -n $highest && $(printf '%s\n%s\n' "$highest" "$newest_glibc" | sort -V | tail -n 1) == "$newest_glibc" ]]; then
    pass "newest glibc symbol version GLIBC_$highest (at most $newest_glibc)"
else
    fail "newest glibc symbol version is GLIBC_${highest:-none}, more than $newest_glibc"
fi

# --- exports: the entry points and nothing else ---------------------------------------------------
if [[ $kind != program ]]; then
exported=$(nm -D --defined-only "$module" | awk '{ print $NF }' | sed 's/@.*//' | sort -u)
expected=$(printf '%s\n' "${entry_points[@]}" | sort -u)
if [[ $exported == "$expected" ]]; then
    pass "exports exactly $(tr '\n' ' ' <<< "$expected")"
else
    extra=$(comm -23 <(echo "$exported") <(echo "$expected"))
    missing=$(comm -13 <(echo "$exported") <(echo "$expected"))
    fail "exports $(wc -l <<< "$extra") symbol(s) beyond the entry points (first: $(head -n 5 <<< "$extra" | tr '\n' ' '))" \
        "and lacks: ${missing:-none}"
fi
fi

# --- loaded from a program that links only the C library ------------------------------------------
if [[ $kind == program ]]; then
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    status=0
    LD_DEBUG=files LD_DEBUG_OUTPUT="$log" "$module" --help > /dev/null || status=$?
    loaded=$(cat "$log".* 2> /dev/null | sed -n 's/^[[:space:]]*[0-9]*:[[:space:]]*file=\([^ ]*\) \[[0-9]*\];  needed by .*/\1/p' | sort -u)
    rm -f "$log".*
    if [[ $status -eq 0 ]]; then
        pass "runs (--help)"
    else
        fail "--help failed (exit status $status)"
    fi
    unexpected=()
    for name in $loaded; do is_glibc "${name##*/}" || unexpected+=("${name##*/}"); done
    if [[ -z $loaded ]]; then
        fail "the run reported no objects loaded (LD_DEBUG=files)"
    elif [[ ${#unexpected[@]} -eq 0 ]]; then
        pass "objects loaded: $(tr '\n' ' ' <<< "$loaded")"
    else
        fail "loads objects that are not glibc's: ${unexpected[*]}"
    fi
fi

if [[ -n $loader ]]; then
    # JUCE opens these by name when it talks to the display; what they need comes with them.
    x11_libs=(libX11.so.6 libXext.so.6 libXrandr.so.2 libXinerama.so.1 libXcursor.so.1
              libXrender.so.1 libXfixes.so.3 libXcomposite.so.1 libXss.so.1 libGL.so.1)
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    status=0
    LD_DEBUG=files LD_DEBUG_OUTPUT="$log" "$loader" "$kind" "$(realpath "$module")" "${load_args[@]}" || status=$?
    # The loader's own ld.so log lines: "file=NAME [0];  needed by PARENT" or "dynamically loaded by".
    loads=$(cat "$log".* 2> /dev/null | sed -n 's/^[[:space:]]*[0-9]*:[[:space:]]*file=\([^ ]*\) \[[0-9]*\];  \(needed by\|dynamically loaded by\) \([^ ]*\) .*/\1 \3/p' | sort -u)
    rm -f "$log".*
    if [[ $status -eq 0 ]]; then
        pass "loads from a C program and its entry points work"
    else
        fail "loading from a C program failed (exit status $status)"
    fi
    self=$(realpath "$module")
    x11_loaded=()
    unexpected=()
    loaded=()
    while read -r name parent; do
        [[ -n $name ]] || continue
        base=${name##*/}
        loaded+=("$base")
        if is_glibc "$base" || [[ $name == "$self" ]]; then continue; fi
        # Opened by name by JUCE, or needed by one of those (libxcb, libXau, ...).
        if [[ " ${x11_libs[*]} " == *" $base "* && $parent != "$self" ]] ||
           [[ " ${x11_loaded[*]} " == *" ${parent##*/} "* ]]; then
            x11_loaded+=("$base")
            continue
        fi
        unexpected+=("$base (by ${parent##*/})")
    done <<< "$loads"
    if [[ ${#loaded[@]} -eq 0 ]]; then
        fail "the loader reported no objects loaded (LD_DEBUG=files)"
    elif [[ ${#unexpected[@]} -eq 0 ]]; then
        pass "objects loaded: $(printf '%s\n' "${loaded[@]}" | sort -u | tr '\n' ' ')"
    else
        fail "loads objects that are neither glibc's nor X11's: ${unexpected[*]}"
    fi
fi

if [[ $failures -gt 0 ]]; then
    echo "check-linux-module: $failures check(s) failed for $module" >&2
    exit 1
fi
echo "check-linux-module: all checks passed"
