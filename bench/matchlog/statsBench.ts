// Match statistics over 50,000 records: the median time of the summary, the per-opponent table and
// the day and month summaries, against one pass that only reads every record.

import { byOpponent, daySummary, localDateKey, monthSummary, summarize } from "../../lib/matchlog/stats";
import type { GameResult, MatchLog } from "../../lib/matchlog/types";

const RECORDS = 50_000;
const ROUNDS = 21;

// Small deterministic generator so every run measures the same data.
function mulberry32(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const TAGS = ["heat", "wall", "punish", "exCombo", "tilt", "noRead", "oki", "rangeMid"];

export function makeRecords(n = RECORDS): MatchLog[] {
  const rnd = mulberry32(8);
  const start = Date.parse("2024-06-01T00:00:00.000Z");
  const span = 730 * 24 * 3600 * 1000;
  const out: MatchLog[] = [];
  for (let i = 0; i < n; i++) {
    const games: GameResult[] = [];
    const len = 1 + Math.floor(rnd() * 5);
    for (let g = 0; g < len; g++) games.push(rnd() < 0.48 ? "win" : rnd() < 0.95 ? "loss" : "draw");
    const w = games.filter((g) => g === "win").length;
    const l = games.filter((g) => g === "loss").length;
    const r: MatchLog = {
      id: `mlog-${i}`,
      gameId: "tekken8",
      yourCharId: `c${Math.floor(rnd() * 3)}`,
      oppCharId: `c${Math.floor(rnd() * 40)}`,
      games,
      result: w > l ? "win" : l > w ? "loss" : "draw",
      source: "auto",
      createdAt: new Date(start + Math.floor(rnd() * span)).toISOString(),
    };
    if (rnd() < 0.3) r.tags = TAGS.filter(() => rnd() < 0.25);
    out.push(r);
  }
  return out;
}

function median(xs: number[]): number {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function time(fn: () => unknown): number {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
}

let sink = 0;

export function runBench(): { baselineMs: number; cases: { name: string; ms: number; ratio: number }[] } {
  const records = makeRecords();
  const day = localDateKey(records[records.length >> 1].createdAt);
  const month = day.slice(0, 7);

  const baseline = () => {
    let n = 0;
    for (const r of records) n += r.createdAt.length + (r.games ? r.games.length : 0) + (r.result ? 1 : 0);
    sink += n;
  };
  const cases: [string, () => unknown][] = [
    ["summarize", () => summarize(records)],
    ["byOpponent", () => byOpponent(records)],
    ["daySummary", () => daySummary(records, day)],
    ["monthSummary", () => monthSummary(records, month)],
    [
      "whole set",
      () => {
        summarize(records);
        byOpponent(records);
        daySummary(records, day);
        monthSummary(records, month);
      },
    ],
  ];

  // Warm up so the timings are of optimised code.
  for (let i = 0; i < 3; i++) {
    baseline();
    for (const [, fn] of cases) fn();
  }
  const base: number[] = [];
  const per = cases.map(() => [] as number[]);
  for (let round = 0; round < ROUNDS; round++) {
    base.push(time(baseline));
    cases.forEach(([, fn], i) => per[i].push(time(fn)));
  }
  const baselineMs = median(base);
  return {
    baselineMs,
    cases: cases.map(([name], i) => {
      const ms = median(per[i]);
      return { name, ms, ratio: ms / baselineMs };
    }),
  };
}

export function main(): void {
  const { baselineMs, cases } = runBench();
  console.log(`match statistics over ${RECORDS} records, median of ${ROUNDS} rounds (Node ${process.version}, TZ ${process.env.TZ})`);
  console.log(`  ${"read-only pass".padEnd(14)} ${baselineMs.toFixed(3).padStart(9)} ms   1.0x (baseline)`);
  for (const c of cases) {
    console.log(`  ${c.name.padEnd(14)} ${c.ms.toFixed(3).padStart(9)} ms ${c.ratio.toFixed(1).padStart(6)}x`);
  }
  const whole = cases.find((c) => c.name === "whole set")!;
  console.log(`  target: whole set under 100 ms — ${whole.ms < 100 ? "met" : "NOT met"}`);
  if (sink === -1) console.log(sink);
}
