// Move search over every Street Fighter 6 character of the shipped frame data, against the same search
// over every TEKKEN 8 character in the same run: the median time of typical queries of each game,
// after one pass that builds the search texts.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { configureFrameData } from "../../lib/framedata/dataSource";
import { loadAllMoves, loadMoveDetails, loadStanceEnglish } from "../../lib/framedata/framedata";
import { emptyFilter, filterMoves } from "../../lib/framedata/search";
import { configureStore } from "../../lib/store/localStore";
import { MemoryStorage } from "../../lib/store/memoryStorage";

const ROUNDS = 25;
type Query = [string, "std" | "tenkey", "ja" | "en"];
const GAMES: ReadonlyArray<{ game: "tekken8" | "sf6"; dir: string; queries: readonly Query[] }> = [
  {
    game: "tekken8",
    dir: "t8",
    queries: [
      ["df1", "std", "en"], ["ws4", "std", "en"], ["1,2", "std", "en"], ["f,n,d,df+2", "std", "en"], ["qcf+1", "std", "en"],
      ["uppercut", "std", "en"], ["wind god", "std", "en"], ["3RP", "tenkey", "ja"], ["236LP", "tenkey", "ja"], ["6n23RP", "tenkey", "ja"],
    ],
  },
  {
    game: "sf6",
    dir: "sf6",
    queries: [
      ["236P", "tenkey", "en"], ["623HP", "tenkey", "en"], ["2MK", "tenkey", "en"], ["[4]6", "tenkey", "en"], ["360", "tenkey", "en"],
      ["j.HP", "tenkey", "en"], ["hadoken", "tenkey", "en"], ["shoryuken", "tenkey", "en"], ["波動拳", "tenkey", "ja"], ["236弱P", "tenkey", "ja"],
      ["昇龍", "tenkey", "ja"], ["MP>HP", "tenkey", "ja"],
    ],
  },
];

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measure(game: "tekken8" | "sf6", dir: string, queries: readonly Query[]) {
  const folder = join(process.cwd(), "public", "framedata", dir);
  configureFrameData({
    base: `/framedata/${dir}`,
    game,
    fetch: async (url) => {
      try {
        const text = await readFile(join(folder, url.replace(/^\/framedata\/[^/]+\//, "")), "utf8");
        return { ok: true, json: async () => JSON.parse(text) };
      } catch {
        return { ok: false, json: async () => null };
      }
    },
  });
  const all = await loadAllMoves();
  await Promise.all([loadStanceEnglish(), loadMoveDetails()]);
  const rows = all.reduce((n, c) => n + c.moves.length, 0);
  const run = (q: string, notation: "std" | "tenkey", lang: "ja" | "en") => {
    let hits = 0;
    for (const { char, moves } of all) hits += filterMoves(moves, { ...emptyFilter(), q }, { charId: char.id, notation, lang }).length;
    return hits;
  };
  for (const [q, n, l] of queries) run(q, n, l);
  const lines: string[] = [];
  const medians: number[] = [];
  for (const [q, notation, lang] of queries) {
    const times: number[] = [];
    let hits = 0;
    for (let r = 0; r < ROUNDS; r++) {
      const s = performance.now();
      hits = run(q, notation, lang);
      times.push(performance.now() - s);
    }
    const m = median(times);
    medians.push(m);
    lines.push(`    ${(q + " (" + lang + ")").padEnd(22)} ${m.toFixed(3).padStart(8)} ms   ${String(hits).padStart(4)} hits`);
  }
  return { characters: all.length, rows, lines, median: median(medians), slowest: Math.max(...medians) };
}

export async function main(): Promise<void> {
  configureStore({ storage: new MemoryStorage() });
  const results = [];
  for (const g of GAMES) results.push({ game: g.game, ...(await measure(g.game, g.dir, g.queries)) });
  console.log(`move search over every character, median of ${ROUNDS} rounds per query (Node ${process.version})`);
  for (const r of results) {
    console.log(`  ${r.game}: ${r.characters} characters, ${r.rows} rows`);
    for (const l of r.lines) console.log(l);
    console.log(`    median query ${r.median.toFixed(3)} ms, slowest ${r.slowest.toFixed(3)} ms`);
  }
  const [t8, sf6] = results;
  console.log(
    `  Street Fighter 6 median ${sf6.median.toFixed(3)} ms against TEKKEN 8 ${t8.median.toFixed(3)} ms (${(sf6.median / t8.median).toFixed(2)}x); ` +
      `every Street Fighter 6 query under 5 ms: ${sf6.slowest < 5 ? "yes" : "NO"}; within the TEKKEN 8 median: ${sf6.median <= t8.median ? "yes" : "NO"}`,
  );
}
