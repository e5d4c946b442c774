// Runs the browser test files side by side (scripts/test.d/40-e2e.sh), as node --test does, but in
// an order of our own: the files that take longest start first, the rest after them in name order.
// node --test starts the files in name order, so a long file that sorts late (settings/update, the
// sheet page's) started when the others were nearly done and ran on with one core left idle.
// Each file is still its own process; the report is node's TAP, and a failure fails the run.
//   node tests/e2e/run.mjs <concurrency> <timeout ms>
import { readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { run } from "node:test";
import { tap } from "node:test/reporters";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");

// The longest files on two busy cores, longest first (their times from a two-core run). A file
// missing from the list only starts later; a name here without its file is passed over.
const LONGEST = [
  "frame.test.mjs",
  "log/logPages.test.mjs",
  "home/home.test.mjs",
  "sheetpage/hover-sf6.test.mjs",
  "broadcast/broadcast.test.mjs",
  "playtime/playtime.test.mjs",
  "sheetpage/focus-tekken8.test.mjs",
  "sheetpage/focus-sf6.test.mjs",
  "a11y/axe-tekken8-en.test.mjs",
  "a11y/axe-tekken8-ja.test.mjs",
  "a11y/axe-sf6-en.test.mjs",
  "a11y/axe-sf6-ja.test.mjs",
  "curation/curation.test.mjs",
  "events/events.test.mjs",
  "community/feedPages.test.mjs",
  "settings/update.test.mjs",
  "imports/battleLog.test.mjs",
  "settings/settings.test.mjs",
  "framedata/sf6data.test.mjs",
  "sheetpage/community-tekken8.test.mjs",
  "sheetpage/community-sf6.test.mjs",
  "imports/whoami.test.mjs",
  "recap/recap.test.mjs",
  "framedata/search.test.mjs",
  "publicpage/publicpage.test.mjs",
  "practice/practice.test.mjs",
  "sheetpage/hover-tekken8.test.mjs",
];

const found = readdirSync(here, { recursive: true })
  .map((f) => String(f))
  .filter((f) => f.endsWith(".test.mjs"))
  .sort();
const order = [...LONGEST.filter((f) => found.includes(f)), ...found.filter((f) => !LONGEST.includes(f))];
const files = order.map((f) => join(here, f));

const concurrency = Number(process.argv[2] ?? 1);
const timeout = Number(process.argv[3] ?? Infinity);
console.error(`e2e: ${files.length} files, ${concurrency} at once: ${order.map((f) => relative(root, join(here, f))).join(" ")}`);
const stream = run({ files, concurrency, timeout });
stream.on("test:fail", () => {
  process.exitCode = 1;
});
stream.compose(tap).pipe(process.stdout);
