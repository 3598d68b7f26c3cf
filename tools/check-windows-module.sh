#!/usr/bin/env bash
# Checks the built Windows plug-in module the way a user's machine sees it, with the target's
# binutils: it may import only DLLs every 64-bit Windows has (no mingw runtime DLLs), it must
# export by name the VST3 module entry points and nothing else, and its version resource must
# carry the plug-in's identity. A program that ships (fenmo-render.exe, named by its .exe) is
# checked for its format and imports only.
#
#   tools/check-windows-module.sh path/to/Fenmo.vst3/Contents/x86_64-win/Fenmo.vst3
#   tools/check-windows-module.sh path/to/fenmo-render.exe
#
# Prints one line per check and exits non-zero when any fails.
set -euo pipefail

dll=${1:?usage: check-windows-module.sh MODULE-DLL}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
windres=${WINDRES:-x86_64-w64-mingw32-windres}
failures=0

pass() { echo "  ok: $*"; }
fail() {
    echo "  FAILED: $*" >&2
    failures=$((failures + 1))
}

[[ -f $dll ]] || { echo "check-windows-module: $dll not found" >&2; exit 2; }
headers=$("$objdump" -p "$dll")

# --- format ---------------------------------------------------------------------------------------
# Read from the PE headers themselves: the offset of the PE signature at 0x3c, then the machine
# (0x8664, x86-64), the characteristics (0x2000, DLL) and the optional header's magic (0x20b, PE32+).
le16() { od -An -tu2 -j "$2" -N2 --endian=little "$1" | tr -d ' '; }
le32() { od -An -tu4 -j "$2" -N4 --endian=little "$1" | tr -d ' '; }
pe=$(le32 "$dll" 60)
program=false
[[ $dll == *.exe ]] && program=true
is_pe64() {
    [[ $(od -An -c -j "$pe" -N2 "$dll" | tr -d ' ') == PE && $(le16 "$dll" $((pe + 4))) -eq $((0x8664)) \
        && $(le16 "$dll" $((pe + 24))) -eq $((0x20b)) ]]
}
is_dll() { [[ $(( $(le16 "$dll" $((pe + 22))) & 0x2000 )) -ne 0 ]]; }
if $program; then
    if is_pe64 && ! is_dll; then pass "64-bit Windows program (PE32+)"; else fail "not a 64-bit Windows program"; fi
elif is_pe64 && is_dll; then
    pass "64-bit Windows DLL (PE32+)"
else
    fail "not a 64-bit Windows DLL"
fi

# --- imports: Windows system DLLs only -------------------------------------------------------------
system_dlls=(advapi32 comctl32 comdlg32 d2d1 dwmapi dwrite dxgi gdi32 imm32 kernel32 msvcrt ole32
             oleaut32 opengl32 rpcrt4 shell32 shlwapi user32 version wininet winmm ws2_32 wsock32)
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<< "$headers" | tr 'A-Z' 'a-z' | sort -u)
foreign=()
for name in $imports; do
    [[ " ${system_dlls[*]} " == *" ${name%.dll} "* ]] || foreign+=("$name")
done
if [[ -z $imports ]]; then
    fail "no import table found"
elif [[ ${#foreign[@]} -eq 0 ]]; then
    pass "imports only Windows system DLLs: $(tr '\n' ' ' <<< "$imports")"
else
    fail "imports DLLs a user's machine does not have: ${foreign[*]}"
fi

if $program; then
    if [[ $failures -gt 0 ]]; then
        echo "check-windows-module: $failures check(s) failed for $dll" >&2
        exit 1
    fi
    echo "check-windows-module: all checks passed"
    exit 0
fi

# --- exports: the VST3 module entry points ---------------------------------------------------------
# One entry per line, its name the last field (binutils versions differ in what stands before it).
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^[[:space:]]*$/p' <<< "$headers" | awk '/^[[:space:]]*\[/ && ! /Table/ { print $NF }')
for entry in GetPluginFactory InitDll ExitDll; do
    if grep -qx "$entry" <<< "$exports"; then
        pass "exports $entry"
    else
        fail "does not export $entry"
    fi
done
# Nothing else by name: a host must not reach the framework's objects past the module's guard.
others=$(grep -vxE 'GetPluginFactory|InitDll|ExitDll' <<< "$exports" | tr '\n' ' ' || true)
if [[ -z ${others// /} ]]; then
    pass "exports no other names"
else
    fail "exports other names: $others"
fi

# --- version resource ------------------------------------------------------------------------------
resource=$("$windres" -J coff -O rc -i "$dll" 2> /dev/null || true)
expect_value() { # name value
    if grep -qE "VALUE[[:space:]]+\"$1\"[[:space:]]*,[[:space:]]*\"${2//./\\.}(\\\\0)?\"" <<< "$resource"; then
        pass "version resource $1 = \"$2\""
    else
        fail "version resource $1 is not \"$2\""
    fi
}
version=$(sed -n 's/^project(Fenmo VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
IFS=. read -r major minor patch <<< "$version"
if grep -qE "^[[:space:]]*FILEVERSION[[:space:]]+$major,[[:space:]]*$minor,[[:space:]]*$patch,[[:space:]]*0[[:space:]]*$" <<< "$resource"; then
    pass "fixed file version $version.0"
else
    fail "fixed file version is not $version.0"
fi
expect_value FileDescription Fenmo
expect_value ProductName Fenmo
expect_value CompanyName Corvane
expect_value FileVersion "$version"
expect_value ProductVersion "$version"

if [[ $failures -gt 0 ]]; then
    echo "check-windows-module: $failures check(s) failed for $dll" >&2
    exit 1
fi
echo "check-windows-module: all checks passed"
