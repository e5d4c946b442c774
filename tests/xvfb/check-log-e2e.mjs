// Checks the end state the page probe of log_e2e_test.sh kept: the events the window heard, the
// sheet route the scan opened, the match record in the local store, and what /log and /log/list
// showed of it (the DOM text of the record's row).
// Usage: node check-log-e2e.mjs <tekken8 | sf6> <record.json> <expected.json> <repository>
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";

const [game, recordFile, expectedFile, repo] = process.argv.slice(2);
const problems = [];
const check = (ok, msg) => {
  if (!ok) problems.push(msg);
  return ok;
};
const show = (v) => JSON.stringify(v);
const norm = (s) => (typeof s === "string" ? s.toUpperCase().replace(/[^A-Z0-9]/g, "") : "");

const record = JSON.parse(readFileSync(recordFile, "utf8"));
const expected = JSON.parse(readFileSync(expectedFile, "utf8"));
const table = JSON.parse(execFileSync(process.execPath, [join(repo, "scripts", "print-texts.mjs")], { encoding: "utf8" }));
// The language the test set for the pages.
const lang = record.settings?.lang ?? "ja";
const text = (key) => (game === "sf6" ? table.sf6?.[key]?.[lang] : undefined) ?? table[key]?.[lang];
// How a row names a character: upper case; the Japanese Street Fighter 6 pages use the names the
// game prints there for Akuma and M.Bison.
const label = (en) => {
  if (game === "sf6" && lang === "ja") {
    if (norm(en) === "AKUMA") return "GOUKI";
    if (norm(en) === "MBISON") return "VEGA";
  }
  return en.toUpperCase();
};

const [leftEn, rightEn] = expected.roster;
const youRight = game === "sf6" && expected.youSide === "R";
const yourEn = youRight ? rightEn : leftEn;
const oppEn = youRight ? leftEn : rightEn;

// The characters the scan added, by English name.
const charOf = (en) => (record.characters ?? []).find((c) => c && norm(c.nameEn) === norm(en));
const yourChar = charOf(yourEn);
const oppChar = charOf(oppEn);
check(yourChar, `no character record for ${yourEn}`);
check(oppChar, `no character record for ${oppEn}`);
const sheetOf = (c) => (record.sheets ?? []).find((s) => s && c && s.characterId === c.id);

// Events: one versus screen fired; the game's own events after it.
const events = record.events ?? [];
const of = (name) => events.filter((e) => e.name === name);
check(of("ocr-result").length === 1, `${of("ocr-result").length} ocr-result events, not 1`);
if (game === "tekken8") {
  const marks = of("round-marks").map((e) => e.payload?.games ?? null);
  check(show(marks) === show(["WLW", null]), `round-marks games ${show(marks)}, not ["WLW",null]`);
} else {
  check(show(of("sf6-you").map((e) => e.payload)) === show([expected.youSide]), `sf6-you payloads ${show(of("sf6-you").map((e) => e.payload))}`);
  check(of("sf6-result").length >= 1, "no sf6-result event");
}

// The sheet route of the matchup, the user's side first.
const sheetRoutes = (record.routes ?? []).filter((r) => r.startsWith("/sheet?"));
const want = yourChar && oppChar && sheetOf(yourChar) && sheetOf(oppChar)
  ? `/sheet?your=${encodeURIComponent(sheetOf(yourChar).id)}&opp=${encodeURIComponent(sheetOf(oppChar).id)}&tab=opponent`
  : null;
check(want && sheetRoutes.at(-1) === want, `last sheet route ${show(sheetRoutes.at(-1))}, not ${show(want)}`);
if (game === "sf6") {
  // First opened as 1P (the default), then swapped by the YOU marker.
  check(sheetRoutes.length >= 2, `the sheets were not opened again for the YOU side: ${show(sheetRoutes)}`);
  check(record.settings?.pSide === "2P", `pSide ${show(record.settings?.pSide)}, not "2P"`);
  const mine = record.settings?.sf6MyChar;
  check(mine && norm(mine.en) === norm(yourEn) && mine.by === "you", `sf6MyChar ${show(mine)}`);
}

// The store: one record of the match.
const logs = (record.matchLogs ?? []).filter(Boolean);
check(logs.length === 1, `${logs.length} match records, not 1`);
const rec = logs[0] ?? {};
check(yourChar && rec.yourCharId === yourChar.id, `record yourCharId ${show(rec.yourCharId)}`);
check(oppChar && rec.oppCharId === oppChar.id, `record oppCharId ${show(rec.oppCharId)}`);
check(rec.source === "auto", `record source ${show(rec.source)}`);
if (game === "tekken8") {
  check(show(rec.games) === show(expected.games), `record games ${show(rec.games)}, not ${show(expected.games)}`);
  check(rec.result === "win", `record result ${show(rec.result)}, not "win"`);
  check(rec.onlineMode === "unranked", `record onlineMode ${show(rec.onlineMode)}`);
} else {
  check(show(rec.games) === "[]" && rec.gamesFromImport === true, `placeholder games ${show(rec.games)} / ${show(rec.gamesFromImport)}`);
  check(rec.pSide === "1P", `placeholder pSide ${show(rec.pSide)}`);
  check(record.resultSeen?.[rec.id]?.n === 1, `result screens counted ${show(record.resultSeen)}`);
}

// What the log pages show of it: the row of the record with both characters and the result.
for (const [step, path] of [["log", "/log"], ["list", "/log/list"]]) {
  const page = record.pages?.[step];
  if (!check(page, `${path} was not read`)) continue;
  check(page.path === path, `${path} read at ${show(page.path)}`);
  const row = page.rows.find((r) => r.id === rec.id);
  if (!check(row, `${path} shows no row of the record (rows: ${show(page.rows)})`)) continue;
  check(row.your === label(yourEn), `${path}: your character ${show(row.your)}, not ${show(label(yourEn))}`);
  check(row.opp === label(oppEn), `${path}: opponent ${show(row.opp)}, not ${show(label(oppEn))}`);
  check(row.text.includes(text("vs.your")), `${path}: the row lacks ${show(text("vs.your"))}: ${show(row.text)}`);
  if (game === "tekken8") {
    check(row.result === text("log.win"), `${path}: result ${show(row.result)}, not ${show(text("log.win"))}`);
    check(row.wins === 2 && row.losses === 1, `${path}: ${row.wins} wins and ${row.losses} losses marked, not 2 and 1`);
  } else {
    check(row.result === "", `${path}: the placeholder shows a result ${show(row.result)}`);
  }
  check(page.text.includes(label(yourEn)) && page.text.includes(label(oppEn)), `${path}: the page text lacks a character`);
}

if (problems.length) {
  for (const p of problems) console.error(`log-e2e ${game}: ${p}`);
  process.exit(1);
}
console.log(`log-e2e ${game}: ${yourEn} vs ${oppEn} recorded and shown on /log and /log/list`);
