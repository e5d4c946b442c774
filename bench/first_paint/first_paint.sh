#!/bin/sh
# First paint of "/" in the real toravel window against a blank page from the same embedded table
# in the same window: the page probe (first-paint-probe.js through TORAVEL_PAGE_PROBE) loads the
# two in turns and keeps each load's first contentful paint; this prints min / median / max of
# both and of the ratio per pair. Runs inside run-in-xvfb.sh.
# Usage: first_paint.sh <toravel-first-paint-bench> [runs]
. "$(dirname "$0")/../../tests/xvfb/lib.sh"
RUNS=${2:-9}
HERE=$(cd "$(dirname "$0")" && pwd)
DIR="$TORAVEL_TEST_TMP/first-paint"
RECORD="$APPDATA/preRestoreStash.json"
mkdir -p "$DIR" "$APPDATA"
{
  printf 'window.__TORAVEL_FP__ = {"origin":"toravel://localhost","runs":%s,"settings":{"lang":"ja","guideSeen":true,"residencyIntroSeenV1":true}};\n' "$RUNS"
  cat "$HERE/first-paint-probe.js"
} >"$DIR/probe.js"
TORAVEL_PAGE_PROBE="$DIR/probe.js" start_app
done_() { grep -q '"done":true' "$RECORD" 2>/dev/null; }
wait_for $((20 + RUNS * 10)) done_ || fail "the loads did not finish"
node --input-type=module - "$RECORD" <<'JS'
const { readFileSync } = await import("node:fs");
const { results, engine } = JSON.parse(readFileSync(process.argv[2], "utf8"));
const of = (p) => results.filter((r) => r.path === p).map((r) => r.paint);
const blank = of("/__blank.html");
const home = of("/");
const ratios = home.map((h, i) => h / blank[i]);
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor((s.length - 1) / 2)], max: s[s.length - 1] };
};
const f = (x, d = 0) => x.toFixed(d);
const line = (name, xs, d, unit) => {
  const s = stats(xs);
  console.log(`${name.padEnd(14)} min ${f(s.min, d)}${unit}  median ${f(s.median, d)}${unit}  max ${f(s.max, d)}${unit}`);
};
for (const r of results) console.log(`  ${r.path.padEnd(14)} ${r.paint === null ? "no paint" : r.paint.toFixed(0) + " ms"}`);
console.log(`first paint in the toravel window, ${home.length} loads each (${[...new Set(results.map((r) => r.kind))].join(", ")}; ${engine})`);
line("blank page", blank, 0, " ms");
line("/", home, 0, " ms");
line("ratio", ratios, 2, " ×");
console.log(`ratio of the medians ${f(stats(home).median / stats(blank).median, 2)} ×`);
console.log(`median ratio ${f(stats(ratios).median, 2)} × (${stats(ratios).median <= 2.5 ? "within" : "OVER"} 2.5 ×)`);
JS
pass "first paint measured"
