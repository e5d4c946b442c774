#!/bin/sh
# The recap image saved through the real command: the toravel program with the page exports opens
# /recap on a seeded month (recap-save-probe.js through TORAVEL_PAGE_PROBE), presses save twice, and
# the two PNG files land in the Downloads folder, the second under the next free name.
# Runs inside run-in-xvfb.sh.
# Usage: recap_save_test.sh <toravel>
. "$(dirname "$0")/lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
RECORD="$APPDATA/preRestoreStash.json"
DL="$XDG_DOWNLOAD_DIR"
mkdir -p "$APPDATA"

TORAVEL_PAGE_PROBE="$HERE/recap-save-probe.js" start_app
done_saving() { grep -q '"done":true' "$RECORD" 2>/dev/null; }
# Generous: a loaded 2-core machine renders the first page and draws the image slowly.
wait_for 90 done_saving || { cat "$RECORD" >&2 2>/dev/null; fail "the page did not save twice"; }
cat "$RECORD"; echo
ls -l "$DL"
count=$(ls "$DL" | wc -l)
[ "$count" -eq 2 ] || fail "expected two files in Downloads, found $count"
first=$(ls "$DL" | grep -v -- '-2\.png$' | head -n1)
base=${first%.png}
echo "$base" | grep -Eq '^TORAVEL-[0-9]{4}-[0-9]{2}-online$' || fail "the file name $first is not the online recap's name"
[ -f "$DL/$base-2.png" ] || fail "the second save is not $base-2.png"
for f in "$DL/$base.png" "$DL/$base-2.png"; do
  sig=$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')
  [ "$sig" = 89504e470d0a1a0a ] || fail "$f is not a PNG"
  size=$(wc -c <"$f")
  [ "$size" -gt 10000 ] || fail "$f holds only $size bytes"
done
cmp -s "$DL/$base.png" "$DL/$base-2.png" || fail "the two saves of one image differ"
grep -q "$base.png" "$RECORD" && grep -q "$base-2.png" "$RECORD" || fail "the page did not name the saved files"
pass "the recap image saved twice to Downloads"
