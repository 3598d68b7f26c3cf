#!/bin/sh
# Rewrites the scale points of an LV2 bundle's dsp.ttl written by JUCE 7.0.5's LV2 client, which
# gives each stepped parameter's points as normalised values (0 .. 1) while its minimum, maximum
# and default are in the parameter's own units: hosts then show the wrong label and set the wrong
# step ("FET" would select "CLEAN"). Every point becomes minimum + value × (maximum − minimum),
# whole numbers where the range is whole.
#   fix-lv2-scale-points.sh BUNDLE/dsp.ttl
set -eu
ttl="$1"
awk '
    /^[ \t]*lv2:minimum / { low = $2 + 0 }
    /^[ \t]*lv2:maximum / { high = $2 + 0 }
    /^[ \t]*rdf:value / {
        v = low + $2 * (high - low)
        if (low == int(low) && high == int(high))
            v = v < 0 ? -int(-v + 0.5) : int(v + 0.5)
        sub(/rdf:value [^ \t]+/, "rdf:value " v)
    }
    { print }
' "$ttl" > "$ttl.tmp"
mv "$ttl.tmp" "$ttl"
