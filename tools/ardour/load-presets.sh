#!/usr/bin/env bash
# Loads every factory preset into Fenmo.vst3 in Ardour 7's headless Lua session (Debian's
# `ardour`), each the way Ardour's preset menu does, with a time limit: a preset load that never
# returns (a host that waits on itself) fails the run. Not part of `./fenmo test` (Ardour is large);
# run by hand:
#   tools/ardour/load-presets.sh [Fenmo.vst3 [preset-folder [seconds]]]
# (defaults: the build's bundle and presets, 120 s). Works in a private HOME, so Ardour's caches
# and settings stay out of the user's.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bundle="$(realpath "${1:-$here/build/Fenmo_artefacts/Release/VST3/Fenmo.vst3}")"
presets="$(realpath "${2:-$here/build/presets}")"
limit="${3:-120}"
for tool in ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner; do
    command -v "$tool" > /dev/null || { echo "load-presets: $tool is missing (apt install ardour)" >&2; exit 2; }
done
[ -d "$bundle" ] || { echo "load-presets: no bundle $bundle" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
# Where Ardour looks for a VST3's presets: the vendor's and plug-in's folder.
mkdir -p "$HOME/.vst3/presets/Corvane/Fenmo"
cp -r "$bundle" "$HOME/.vst3/"
cp "$presets"/*.vstpreset "$HOME/.vst3/presets/Corvane/Fenmo/"
# Ardour knows a VST3 only from its scanner's cache, which must be newer than the module.
sleep 1
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/$(basename "$bundle")"
set +e
timeout "$limit" ardour7-lua "$here/tools/ardour/load-presets.lua" "$work/session" "$HOME/.vst3/presets/Corvane/Fenmo" \
    2>&1 | grep -E "^(loading|presets loaded|Error)"
status=${PIPESTATUS[0]}
set -e
if [ "$status" = 124 ]; then
    echo "load-presets: Ardour did not return within $limit s" >&2
fi
exit "$status"
