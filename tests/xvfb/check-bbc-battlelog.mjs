// Checks what bbc_battlelog_test.sh's page probe kept against what the stand-in served.
// Usage: node check-bbc-battlelog.mjs <record.json> <expected.json> <requests.log> <texts.json> <sid> <refused-sid>
import { readFileSync } from "node:fs";

const [recordFile, expectedFile, requestsFile, textsFile, sid, refusedSid] = process.argv.slice(2);
const record = JSON.parse(readFileSync(recordFile, "utf8"));
const expected = JSON.parse(readFileSync(expectedFile, "utf8"));
const texts = JSON.parse(readFileSync(textsFile, "utf8"));
const requests = readFileSync(requestsFile, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
const problems = [];
const check = (ok, text) => {
  if (!ok) problems.push(text);
};
const want = expected.records;

// Each fetch asked for its profile's page once: nothing fetched twice behind the page's back.
const pages = requests.map((r) => r.path);
const page = (s) => `/6/buckler/ja-jp/profile/${s}/battlelog`;
check(
  JSON.stringify(pages.filter((p) => p.includes("/battlelog"))) === JSON.stringify([page(sid), page(sid), page(refusedSid)]),
  `battle-log requests ${JSON.stringify(pages)}`,
);

// The whole document came through the link both times (then the refused page's).
check(record.delivered.length === 3, `${record.delivered.length} documents delivered, not 3`);
check(record.delivered[0] === expected.length && record.delivered[1] === expected.length,
  `delivered ${JSON.stringify(record.delivered)} characters; the document has ${expected.length}`);
check(expected.length > 1 << 20, `the document is only ${expected.length} characters`);

const [first, second, refused] = record.fetches;
check(record.fetches.length === 3, `${record.fetches.length} statuses, not 3`);
if (first && second && refused) {
  check(first.kind === "ok" && first.n === want.length, `first fetch: ${JSON.stringify(first)}; ${want.length} records expected`);
  check(first.count === want.length, `first fetch left ${first.count} records`);
  check(first.text === texts.ok.replace("{n}", String(want.length)), `first status line ${JSON.stringify(first.text)}`);
  check(second.kind === "ok" && second.n === 0, `second fetch of the same document: ${JSON.stringify(second)}`);
  check(second.logs === first.logs, "the second fetch of the same document changed the records");
  check(refused.kind === "error", `refused page: ${JSON.stringify(refused)}`);
  check(refused.text === texts.error, `refused page's status line ${JSON.stringify(refused.text)}`);
  check(refused.logs === first.logs, "the refused page changed the records");
}
check(record.settings.sf6BbcSid === refusedSid && typeof record.settings.sf6BbcErrorAt === "string",
  `settings after the refused page: ${JSON.stringify(record.settings)}`);

// The records: one per kept battle, with its fields; nothing else, nothing twice.
const charName = new Map(record.characters.map((c) => [c.id, c.nameEn]));
const byId = new Map();
for (const r of record.matchLogs) {
  check(!byId.has(r.id), `record ${r.id} twice`);
  byId.set(r.id, r);
}
check(record.matchLogs.length === want.length, `${record.matchLogs.length} records, ${want.length} expected`);
let wrong = 0;
for (const w of want) {
  const r = byId.get(w.id);
  const got = r && {
    id: r.id,
    oppTekkenId: r.oppTekkenId,
    result: r.result,
    onlineMode: r.onlineMode,
    yourChar: charName.get(r.yourCharId),
    oppChar: charName.get(r.oppCharId),
    createdAt: r.createdAt,
  };
  const same = r && JSON.stringify(got) === JSON.stringify(w) && JSON.stringify(r.games) === JSON.stringify([w.result]) &&
    r.source === "wavu" && r.gameId === "sf6";
  if (!same && ++wrong <= 5) problems.push(`record ${w.id}: ${JSON.stringify(r)}; expected ${JSON.stringify(w)}`);
}
check(wrong === 0, `${wrong} records wrong or missing`);
const modes = new Set(want.map((w) => w.onlineMode));
const results = new Set(want.map((w) => w.result));
check(modes.has("unranked") && results.has("draw"), "the document lacks unranked battles or draws");
for (const c of record.characters) check(c.gameId === "sf6", `character ${JSON.stringify(c)} outside the sf6 game`);

if (problems.length) {
  console.error(problems.join("\n"));
  process.exit(1);
}
console.log(`${want.length} records from a ${expected.length}-character document; second fetch and refused page changed nothing`);
