// Online-results import: applying 1,000 imported results onto a log of 20,000 records (the
// reconciliation and the save through the local store), the import run's fold and split over the
// same log, and reading a 100-entry battle-log page. Each against a plain JSON.parse of the same input,
// measured in the same run (median of the rounds).

import { applyImportRows, configureImportApply } from "../../lib/imports/applyImport";
import { readBattleLog } from "../../lib/imports/battleLog";
import { foldImportedLogs, reconcileImport, splitAttachedGames, type ImportRow } from "../../lib/imports/reconcile";
import type { MatchLog } from "../../lib/matchlog/types";
import { configureStore } from "../../lib/store/localStore";
import { MemoryStorage } from "../../lib/store/memoryStorage";

const RECORDS = 20_000;
const ROWS = 1_000;
const ROUNDS = 9;
const CHARS = ["Paul", "Law", "King", "Jin", "Kazuya", "Asuka", "Lili", "Dragunov", "Nina", "Reina"];
const NUMS = [0, 1, 2, 6, 8, 11, 14, 15, 21, 33];

function mulberry32(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const iso = (ms: number) => new Date(ms).toISOString();
const END = Date.parse("2026-06-01T00:00:00.000Z");

function makeLog(): { records: MatchLog[]; rows: ImportRow[] } {
  const rnd = mulberry32(31);
  const records: MatchLog[] = [];
  // One record every 4 minutes going back; every third already carries its imported game.
  for (let i = 0; i < RECORDS; i++) {
    const at = END - (RECORDS - i) * 240_000;
    const opp = Math.floor(rnd() * CHARS.length);
    const r: MatchLog = { id: `mlog-${i}`, gameId: "tekken8", yourCharId: "c3", oppCharId: `c${opp}`, games: ["win", "loss"], result: "draw", source: "auto", onlineMode: "ranked", createdAt: iso(at) };
    if (i % 3 === 0) Object.assign(r, { oppTekkenId: `OPP${String(i).padStart(9, "0")}`, wavuAt: [iso(at + 30_000)], wavuResults: { [iso(at + 30_000)]: "win" } });
    records.push(r);
  }
  // The newest 1,000 games: half belong to scanned records of the log, half to nothing scanned.
  const rows: ImportRow[] = [];
  for (let k = 0; k < ROWS; k++) {
    const i = RECORDS - ROWS + k;
    const rec = records[i];
    const scanned = k % 2 === 0 && !rec.oppTekkenId;
    const at = scanned ? Date.parse(rec.createdAt) + 40_000 : END + k * 600_000;
    const opp = scanned ? Number(rec.oppCharId.slice(1)) : Math.floor(rnd() * CHARS.length);
    rows.push({
      battle_at: iso(at), my_id: "MYID00000001", my_char: NUMS[3], my_power: 100000, my_rank: 20, my_rounds: 3,
      opp_id: `NEW${String(k).padStart(9, "0")}`, opp_name: `Player ${k}`, opp_char: NUMS[opp], opp_power: 99000, opp_rank: 19,
      opp_rounds: 2, result: rnd() < 0.5 ? 1 : -1, created_at: iso(at),
    });
  }
  return { records, rows };
}

function battlePage(): string {
  const list = Array.from({ length: 100 }, (_, i) => ({
    uploaded_at: 1_780_000_000 - i * 180,
    replay_battle_type: i % 4 === 0 ? 2 : 1,
    replay_id: `R${i}`,
    player1_info: { player: { short_id: 1234567890, fighter_id: "Me", platform_name: "Steam" }, playing_character_tool_name: "ryu", playing_character_id: 1, round_results: [1, 0, 2], master_rating: 1500 },
    player2_info: { player: { short_id: 1000 + i, fighter_id: `Opponent ${i}`, platform_name: "PlayStation" }, playing_character_tool_name: "ken", playing_character_id: 2, round_results: [0, 1, 0], master_rating: 1490 },
  }));
  return JSON.stringify({ props: { pageProps: { common: { statusCode: 200 }, replay_list: list, fighter_banner_info: { personal_info: { fighter_id: "Me" } } } }, page: "/profile/[sid]/battlelog" });
}

function median(xs: number[]): number {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function time(fn: () => void, setup: () => void = () => {}, rounds = ROUNDS): number {
  const xs: number[] = [];
  for (let i = 0; i < rounds; i++) {
    setup();
    const t = performance.now();
    fn();
    xs.push(performance.now() - t);
  }
  return median(xs);
}

export async function main(): Promise<void> {
  const { records, rows } = makeLog();
  const recordsText = JSON.stringify(records);
  const rowsText = JSON.stringify(rows);
  const characters = JSON.stringify(CHARS.map((en, i) => ({ id: `c${i}`, gameId: "tekken8", name: en, nameEn: en })));
  const charIdOf = (en: string) => {
    const i = CHARS.indexOf(en);
    return i >= 0 ? `c${i}` : undefined;
  };
  configureImportApply({ installationId: () => "bench001", readsHere: () => false, reportsAllowed: () => false, cloudSettled: () => true });
  const fresh = () =>
    configureStore({
      storage: new MemoryStorage(Infinity, { "toravel.matchlogs.v1": recordsText, "toravel.characters.v1": characters, "toravel.games.v1": JSON.stringify([{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]) }),
      events: null,
      hasUserAgentData: () => false,
    });

  let saved = 0;
  const parse = time(() => {
    JSON.parse(recordsText);
    JSON.parse(rowsText);
  });
  const reconcile = time(() => void reconcileImport({ logs: records, rows, gameId: "tekken8", charIdOf, setFirstTo: 2 }));
  const apply = time(() => void (saved = applyImportRows(rows, "tekken8", charIdOf, undefined, 2)), fresh);
  const known = new Set(CHARS.map((_, i) => `c${i}`));
  const housekeeping = time(() => {
    foldImportedLogs(records, known);
    splitAttachedGames(records);
  });
  console.log(`apply of ${ROWS} imported results onto ${RECORDS} records (${saved} saved):`);
  console.log(`  JSON.parse of the stored log and the rows  ${parse.toFixed(1)} ms`);
  console.log(`  reconcileImport alone                      ${reconcile.toFixed(1)} ms  (${(reconcile / parse).toFixed(2)}× the parse)`);
  console.log(`  applyImportRows (reconcile + store write)  ${apply.toFixed(1)} ms  (${(apply / parse).toFixed(2)}× the parse)`);
  console.log(`  fold + split over the log                  ${housekeeping.toFixed(1)} ms  (${(housekeeping / parse).toFixed(2)}× the parse)`);

  const page = battlePage();
  const PAGE_ROUNDS = 201;
  const pageParse = time(() => void JSON.parse(page), undefined, PAGE_ROUNDS);
  const convert = time(() => void readBattleLog(page, "1234567890"), undefined, PAGE_ROUNDS);
  console.log(`battle-log page of 100 entries (${(page.length / 1024).toFixed(1)} KiB):`);
  console.log(`  JSON.parse          ${(pageParse * 1000).toFixed(0)} µs`);
  console.log(`  readBattleLog       ${(convert * 1000).toFixed(0)} µs  (${(convert / pageParse).toFixed(2)}× the parse)`);
}
