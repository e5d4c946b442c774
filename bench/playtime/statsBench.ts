// Playtime statistics over 2,000 sessions spread over a year: the median time of everything the
// /playtime page computes for one change of the list (day totals, this and last month, the 12-week
// clip, the hour cells, the insight, today's pieces and the 4-week strip), against a plain loop
// that only sums the sessions' durations, in the same run.
import { clipToWeeks, dayCalendar4w, dayTotals, hourCells, insight, monthStats, todayPieces, type PlaySession } from "../../lib/playtime/stats";

const SESSIONS = 2_000;
const ROUNDS = 31;

function mulberry32(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function yearOfSessions(now: number, n = SESSIONS): PlaySession[] {
  const rnd = mulberry32(28);
  const span = 365 * 86_400_000;
  const out: PlaySession[] = [];
  for (let i = 0; i < n; i++) {
    const s = Math.floor(now - span + (i / n) * span + rnd() * 3_600_000);
    out.push({ s, e: s + Math.floor(10 * 60_000 + rnd() * 3 * 3_600_000) });
  }
  return out;
}

const median = (xs: number[]) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export async function main() {
  const now = Date.parse("2026-05-20T21:30:00");
  const sessions = yearOfSessions(now);
  let sink = 0;
  const plain: number[] = [];
  const full: number[] = [];
  for (let r = 0; r < ROUNDS; r++) {
    let t0 = performance.now();
    let sum = 0;
    for (const x of sessions) sum += x.e - x.s;
    sink += sum;
    plain.push(performance.now() - t0);

    t0 = performance.now();
    const totals = dayTotals(sessions);
    sink += monthStats(sessions, "2026-05", totals).total + monthStats(sessions, "2026-04", totals).total;
    const clipped = clipToWeeks(sessions, 12, now);
    sink += hourCells(sessions, 12, now)[0][0].total;
    sink += insight(clipped) ? 1 : 0;
    sink += todayPieces(sessions, now).length + dayCalendar4w(sessions, now, totals).length;
    full.push(performance.now() - t0);
  }
  const p = median(plain);
  const f = median(full);
  console.log(`playtime stats, ${SESSIONS} sessions over a year, median of ${ROUNDS}:`);
  console.log(`  plain duration sum   ${p.toFixed(3)} ms`);
  console.log(`  all page figures     ${f.toFixed(3)} ms  (${(f / Math.max(p, 1e-6)).toFixed(0)}× the plain sum)`);
  if (sink === 42) console.log("");
}
