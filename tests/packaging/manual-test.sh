#!/usr/bin/env bash
# Builds the manual (target fenmo_manual) and checks what came out: every picture the source
# references was drawn by the build and is a PNG, the HTML references each of them, and the PDF
# is a PDF with the pictures inside (more than the text alone would weigh).
#
#   manual-test.sh BUILD-DIR MANUAL-SOURCE
set -euo pipefail

build=$(cd "${1:?usage: manual-test.sh BUILD-DIR MANUAL-SOURCE}" && pwd)
source=${2:?usage: manual-test.sh BUILD-DIR MANUAL-SOURCE}
out=$build/manual
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

cmake --build "$build" --target fenmo_manual > "$build/manual-build.log" 2>&1 ||
    { tail -n 30 "$build/manual-build.log" >&2; echo "manual-test: building the manual failed" >&2; exit 1; }

pictures=$(grep -o '!\[[^]]*\]([^)]*)' "$source" | sed 's/.*](\(.*\))/\1/' | sort -u)
[[ -n $pictures ]] || fail "the manual references no pictures"
while IFS= read -r picture; do
    [[ -n $picture ]] || continue
    if [[ $(head -c 8 "$out/$picture" 2> /dev/null | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]]; then
        pass "$picture drawn"
    else
        fail "$picture is not a PNG the build drew (in $out)"
    fi
    grep -qF "src=\"$picture\"" "$out/Fenmo Manual.html" || fail "the HTML does not show $picture"
done <<< "$pictures"

pdf="$out/Fenmo Manual.pdf"
if [[ $(head -c 5 "$pdf" 2> /dev/null) == %PDF- ]]; then
    pass "the PDF is a PDF"
else
    fail "$pdf is not a PDF"
fi
picture_bytes=$(cd "$out" && cat $pictures | wc -c)
if [[ -f $pdf && $(wc -c < "$pdf") -gt $((picture_bytes / 4)) ]]; then
    pass "the PDF carries the pictures ($(wc -c < "$pdf") bytes)"
else
    fail "the PDF is too small to hold the pictures"
fi

if [[ $failures -gt 0 ]]; then
    echo "manual-test: $failures check(s) FAILED" >&2
    exit 1
fi
echo "manual-test: all checks passed"
