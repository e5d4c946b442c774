// Runs the browser test files side by side (scripts/test.d/40-e2e.sh), as node --test does, but in
// an order of our own: the files that take longest start first, the rest after them in name order.
// node --test starts the files in name order, so a long file that sorts late (settings/update, the
// sheet page's) started when the others were nearly done and ran on with one core left idle.
// Each file is still its own process; the report is node's TAP, and a failure fails the run.
// The kits the files serve are built once a run, into a folder of the runner's (serveKit in
// harness.mjs). Every file still starts its own Chromium: one Chromium for the files side by side
// (playwright-core's launchServer, the files connecting to it) made a two-core run slower, every
// file's browser traffic then passing through the runner's one process.
//   node tests/e2e/run.mjs <concurrency> <timeout ms> [file under tests/e2e ...]  (all by default)
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { run } from "node:test";
import { tap } from "node:test/reporters";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");

// The longest files on two cores, longest first (their times from a two-core run: the runner
// writes every file's to build/test-output/e2e-times.txt). A file missing from the list only starts
// later; a name here without its file is passed over.
const LONGEST = [
  "a11y/layoutshift.test.mjs",
  "broadcast/broadcast.test.mjs",
  "frameShell.test.mjs",
  "sheetpage/shell-tekken8.test.mjs",
  "sheetpage/shell-sf6.test.mjs",
  "curation/curation.test.mjs",
  "log/logPages.test.mjs",
  "home/home.test.mjs",
  "settings/settings.test.mjs",
  "a11y/spacing.test.mjs",
  "events/events.test.mjs",
  "a11y/axe-tekken8-ja.test.mjs",
  "clips/clips.test.mjs",
  "sheetpage/hover-tekken8.test.mjs",
  "playtime/playtime.test.mjs",
  "frame.test.mjs",
  "a11y/axe-tekken8-en.test.mjs",
  "sheetpage/overlays.test.mjs",
  "a11y/axe-sf6-ja.test.mjs",
  "community/feedPages.test.mjs",
  "account/account.test.mjs",
  "a11y/axe-sf6-en.test.mjs",
  "practice/community.test.mjs",
  "imports/whoami.test.mjs",
  "combos/community.test.mjs",
  "sheetpage/focus-tekken8.test.mjs",
  "practice/practice.test.mjs",
  "framedata/sf6data.test.mjs",
  "recap/recap.test.mjs",
  "imports/battleLog.test.mjs",
  "sheetpage/focus-sf6.test.mjs",
  "publicpage/publicpage.test.mjs",
  "clips/clipFeed.test.mjs",
  "sheetpage/hover-sf6.test.mjs",
  "log/logStatus.test.mjs",
  "sheets/characters.test.mjs",
  "combos/editor.test.mjs",
  "sheetpage/community-tekken8.test.mjs",
  "sheetpage/community-sf6.test.mjs",
  "framedata/search.test.mjs",
  "settings/update.test.mjs",
  "sheetpage/refchips-tekken8.test.mjs",
  "community/sharingStatus.test.mjs",
  "log/dialogFocus.test.mjs",
];

const only = process.argv.slice(4);
const found = readdirSync(here, { recursive: true })
  .map((f) => String(f))
  .filter((f) => f.endsWith(".test.mjs") && (only.length === 0 || only.includes(f)))
  .sort();
const order = [...LONGEST.filter((f) => found.includes(f)), ...found.filter((f) => !LONGEST.includes(f))];
const files = order.map((f) => join(here, f));

const concurrency = Number(process.argv[2] ?? 1);
const timeout = Number(process.argv[3] ?? Infinity);
console.error(`e2e: ${files.length} files, ${concurrency} at once: ${order.map((f) => relative(root, join(here, f))).join(" ")}`);
const kits = mkdtempSync(join(tmpdir(), "toravel-e2e-kits-"));
process.env.TORAVEL_E2E_KITS = kits;
process.on("exit", () => rmSync(kits, { recursive: true, force: true }));
const stream = run({ files, concurrency, timeout });
stream.on("test:fail", () => {
  process.exitCode = 1;
});
// Every file's time, longest first, at the end of the run (on stderr, and into
// build/test-output/e2e-times.txt): the list above is kept in that order.
const fileTimes = new Map();
stream.on("test:complete", (data) => {
  if (data.nesting === 0 && data.name === data.file) fileTimes.set(data.file, data.details.duration_ms);
});
stream.on("end", () => {
  const lines = [...fileTimes].sort((a, b) => b[1] - a[1]).map(([f, ms]) => `${(ms / 1000).toFixed(1).padStart(7)} s  ${relative(here, f)}`);
  const text = `e2e: the files' times, longest first\n${lines.join("\n")}\n`;
  const dir = process.env.TORAVEL_TEST_OUTPUT ?? join(root, "build", "test-output");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "e2e-times.txt"), text);
  process.stderr.write(text);
});
stream.compose(tap).pipe(process.stdout);
