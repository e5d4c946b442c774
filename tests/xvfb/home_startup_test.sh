#!/bin/sh
# The start-up path to the home page: the real toravel program with the page exports opens its
# window on "/" and the home page renders there, in the game's own build and the chosen language.
# The page probe (home-startup-probe.js through TORAVEL_PAGE_PROBE) keeps what the page showed in
# the stash file; the section titles are checked against the text table.
# Runs inside run-in-xvfb.sh.
# Usage: home_startup_test.sh <toravel> <tekken8 | sf6>
. "$(dirname "$0")/lib.sh"
GAME=$2
HERE=$(cd "$(dirname "$0")" && pwd)
DIR="$TORAVEL_TEST_TMP/home-startup"
RECORD="$APPDATA/preRestoreStash.json"
mkdir -p "$DIR" "$APPDATA"
case $GAME in
  tekken8) origin="toravel://localhost"; lang=en ;;
  sf6) origin="sf6://localhost"; lang=ko; printf ' sf6\n' >"$APPDATA/game-mode.txt" ;;
  *) fail "unknown game $GAME" ;;
esac
{
  printf 'window.__TORAVEL_HOME__ = {"origin":"%s","settings":{"lang":"%s","guideSeen":true,"residencyIntroSeenV1":true}};\n' "$origin" "$lang"
  cat "$HERE/home-startup-probe.js"
} >"$DIR/probe.js"

TORAVEL_PAGE_PROBE="$DIR/probe.js" start_app
has_home() { grep -q '"home":true' "$RECORD" 2>/dev/null; }
# Generous: a loaded 2-core machine renders the first page slowly.
wait_for 60 has_home || fail "the home page never rendered in the $GAME window"
cp "$RECORD" "$DIR/record.json"
node --input-type=module - "$DIR/record.json" "$GAME" "$lang" "$HERE/../.." <<'JS' || { cat "$DIR/record.json" >&2; echo >&2; fail "wrong home page"; }
const { readFileSync } = await import("node:fs");
const { execFileSync } = await import("node:child_process");
const { join } = await import("node:path");
const [file, game, lang, repo] = process.argv.slice(2);
const record = JSON.parse(readFileSync(file, "utf8"));
const table = JSON.parse(execFileSync(process.execPath, [join(repo, "scripts", "print-texts.mjs")], { encoding: "utf8" }));
const text = (key) => (game === "sf6" && table.sf6?.[key]?.[lang]) || table[key]?.[lang];
const problems = [];
if (record.path !== "/") problems.push(`the window is on ${record.path}, not /`);
if (record.lang !== lang) problems.push(`the page is in ${record.lang}, not ${lang}`);
for (const key of ["home.sheets", "tip.matchLog", "home.practice", "home.playtime", "events.title"]) {
  const want = text(key);
  if (!want || !record.titles.includes(want)) problems.push(`no section titled ${JSON.stringify(want)} (${key}); titles: ${JSON.stringify(record.titles)}`);
}
if (problems.length) {
  console.error(problems.join("\n"));
  process.exit(1);
}
JS
pass "$GAME: the window opens on the home page"
