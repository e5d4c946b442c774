// checkCalendar and labelFacts over 500 drills, a year of check-offs and 3,000 match records, against a
// plain pass over the same records (one loop that counts today's checks and the tagged records), in
// the same run.
//   npm run bench:practice
import { checkCalendar, labelFacts } from "../../lib/practice/drills";
// @ts-expect-error plain JavaScript data shared with the page benchmark
import { practiceData } from "./data.mjs";

const ROUNDS = 31;
const median = (xs: number[]) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export async function main() {
  const now = Date.parse("2026-05-20T21:30:00");
  const { drills, checks, logs } = practiceData(now);
  let sink = 0;
  const plain: number[] = [];
  const cal: number[] = [];
  const facts: number[] = [];
  for (let r = 0; r < ROUNDS; r++) {
    let t0 = performance.now();
    let n = 0;
    for (const c of checks) if (c.date === "2026-05-20") n++;
    for (const x of logs) if (x.tags && x.tags.length) n++;
    sink += n;
    plain.push(performance.now() - t0);

    t0 = performance.now();
    sink += checkCalendar(checks, drills, 4, now).length;
    cal.push(performance.now() - t0);

    t0 = performance.now();
    sink += labelFacts(logs, "tekken8", now).length;
    facts.push(performance.now() - t0);
  }
  const p = median(plain);
  const c = median(cal);
  const f = median(facts);
  console.log(`practice figures, ${drills.length} drills, ${checks.length} check-offs, ${logs.length} match records, median of ${ROUNDS}:`);
  console.log(`  plain pass over checks and records  ${p.toFixed(3)} ms`);
  console.log(`  checkCalendar (4 weeks)             ${c.toFixed(3)} ms  (${(c / Math.max(p, 1e-6)).toFixed(1)}× the plain pass)`);
  console.log(`  labelFacts (30 days)                ${f.toFixed(3)} ms  (${(f / Math.max(p, 1e-6)).toFixed(1)}× the plain pass)`);
  if (sink === 42) console.log("");
}
