// extractDetail over the detail text of every shipped TEKKEN 8 move, against a plain pass that only
// lower-cases the same texts, in the same run: the median of several rounds of each, and the ratio.
// The shipped frame data carries the wiki's English notes as its detail texts; the counts of tags,
// kept clauses and clauses still holding Japanese are printed beside the times.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { extractDetail } from "../../lib/framedata/detailRewrite";

const ROUNDS = 9;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export async function main(): Promise<void> {
  const dir = join(process.cwd(), "public", "framedata", "t8");
  const roster = JSON.parse(readFileSync(join(dir, "index.json"), "utf8")) as { characters: Array<{ id: string }> };
  const moves: Array<{ id: string; cmd: string; notes: string; char: string }> = [];
  for (const { id } of roster.characters) {
    const file = JSON.parse(readFileSync(join(dir, `${id}.json`), "utf8")) as { moves: Array<{ id: string; cmd: string; notes: string }> };
    for (const m of file.moves) moves.push({ ...m, char: id });
  }
  let tags = 0, tagged = 0, kept = 0, residual = 0;
  for (const m of moves) {
    const r = extractDetail(m.notes, m, m.char);
    tags += r.tags.length;
    if (r.tags.length) tagged++;
    kept += r.body ? r.body.split("、").length : 0;
    residual += r.residual.length;
  }
  // CPU time of this process as well as wall time: on a shared machine a long pass is preempted
  // far more often than a 2 ms one, so the wall-time ratio swings with the load.
  const plain: number[] = [];
  const rewrite: number[] = [];
  const plainCpu: number[] = [];
  const rewriteCpu: number[] = [];
  const cpuMs = (u: NodeJS.CpuUsage) => (u.user + u.system) / 1000;
  let sink = 0;
  for (let round = 0; round < ROUNDS; round++) {
    let t = performance.now();
    let c = process.cpuUsage();
    for (const m of moves) sink += m.notes.toLowerCase().length;
    plainCpu.push(cpuMs(process.cpuUsage(c)));
    plain.push(performance.now() - t);
    t = performance.now();
    c = process.cpuUsage();
    for (const m of moves) sink += extractDetail(m.notes, m, m.char).body.length;
    rewriteCpu.push(cpuMs(process.cpuUsage(c)));
    rewrite.push(performance.now() - t);
  }
  const p = median(plain);
  const r = median(rewrite);
  const pc = Math.max(median(plainCpu), 0.001);
  const rc = median(rewriteCpu);
  console.log(`moves ${moves.length}, with tags ${tagged} (${tags} tags), kept clauses ${kept}, clauses with Japanese left ${residual}`);
  console.log(`lower-case pass: ${p.toFixed(2)} ms   extractDetail: ${r.toFixed(2)} ms   (${(r / moves.length * 1000).toFixed(1)} µs a move)`);
  console.log(`ratio extractDetail / lower-case: ${(r / p).toFixed(1)}x wall   [${sink > 0 ? "ok" : ""}]`);
  console.log(`CPU time: lower-case ${pc.toFixed(2)} ms, extractDetail ${rc.toFixed(2)} ms, ratio ${(rc / pc).toFixed(1)}x`);
}
