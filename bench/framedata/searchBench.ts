// Move search over the shipped TEKKEN 8 frame data: the time to load all 42 character files and build
// the search index, then the median time of typical queries over every character, against a plain
// linear scan of the rows' commands in the same run.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { configureFrameData } from "../../lib/framedata/dataSource";
import { loadAllMoves, loadMoveDetails, loadStanceEnglish } from "../../lib/framedata/framedata";
import { emptyFilter, filterMoves } from "../../lib/framedata/search";
import { configureStore } from "../../lib/store/localStore";
import { MemoryStorage } from "../../lib/store/memoryStorage";

const ROUNDS = 25;
const DIR = join(process.cwd(), "public", "framedata", "t8");
const QUERIES: ReadonlyArray<[string, "std" | "tenkey", "ja" | "en"]> = [
  ["df1", "std", "en"],
  ["ws4", "std", "en"],
  ["1,2", "std", "en"],
  ["f,n,d,df+2", "std", "en"],
  ["qcf+1", "std", "en"],
  ["uppercut", "std", "en"],
  ["wind god", "std", "en"],
  ["3RP", "tenkey", "ja"],
  ["236LP", "tenkey", "ja"],
  ["6n23RP", "tenkey", "ja"],
];

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export async function main(): Promise<void> {
  configureStore({ storage: new MemoryStorage() });
  configureFrameData({
    base: "/framedata/t8",
    game: "tekken8",
    fetch: async (url) => {
      try {
        const text = await readFile(join(DIR, url.replace(/^\/framedata\/t8\//, "")), "utf8");
        return { ok: true, json: async () => JSON.parse(text) };
      } catch {
        return { ok: false, json: async () => null };
      }
    },
  });
  let t = performance.now();
  const all = await loadAllMoves();
  await Promise.all([loadStanceEnglish(), loadMoveDetails()]);
  const load = performance.now() - t;
  const rows = all.reduce((n, c) => n + c.moves.length, 0);
  const run = (q: string, notation: "std" | "tenkey", lang: "ja" | "en") => {
    let hits = 0;
    for (const { char, moves } of all) hits += filterMoves(moves, { ...emptyFilter(), q }, { charId: char.id, notation, lang }).length;
    return hits;
  };
  t = performance.now();
  for (const [q, n, l] of QUERIES) run(q, n, l);
  const index = performance.now() - t;

  const scan = (q: string) => {
    let hits = 0;
    for (const { moves } of all) for (const m of moves) if (m.cmd.toLowerCase().includes(q)) hits++;
    return hits;
  };
  const lines: string[] = [];
  const ratios: number[] = [];
  const medians: number[] = [];
  for (const [q, notation, lang] of QUERIES) {
    const qt: number[] = [];
    const st: number[] = [];
    let hits = 0;
    let scanHits = 0;
    for (let r = 0; r < ROUNDS + 2; r++) {
      let s = performance.now();
      scanHits = scan(q.toLowerCase());
      const b = performance.now() - s;
      s = performance.now();
      hits = run(q, notation, lang);
      const m = performance.now() - s;
      if (r >= 2) {
        st.push(b);
        qt.push(m);
      }
    }
    const mq = median(qt);
    const ms = median(st);
    medians.push(mq);
    ratios.push(mq / ms);
    lines.push(
      `  ${(q + " (" + notation + ")").padEnd(22)} ${mq.toFixed(3).padStart(8)} ms  scan ${ms.toFixed(3).padStart(7)} ms ${(mq / ms).toFixed(1).padStart(6)}x   ${String(hits).padStart(4)} hits (scan ${scanHits})`,
    );
  }
  console.log(`frame-data search: ${all.length} characters, ${rows} rows, median of ${ROUNDS} rounds (Node ${process.version})`);
  console.log(`  load all character files and the layers: ${load.toFixed(1)} ms; build the search index (first pass of the queries): ${index.toFixed(1)} ms`);
  console.log(`  query over every character               median   linear scan of commands   ratio`);
  for (const l of lines) console.log(l);
  const worst = Math.max(...medians);
  console.log(`  median query ${median(medians).toFixed(3)} ms, slowest ${worst.toFixed(3)} ms, median ratio ${median(ratios).toFixed(1)}x; every query under 5 ms: ${worst < 5 ? "yes" : "NO"}`);
}
