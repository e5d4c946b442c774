// 10,000 random sheet operations, each followed by its save, on a document of 42 sheets with 20 cards
// of 10 lines each: the median time of one operation plus save, against a plain JSON stringify of the
// sheets key in the same run.
import * as Op from "../../lib/sheets/operations";
import { commit, saveEdit } from "../../lib/sheets/sheetStore";
import { configureStore } from "../../lib/store/localStore";
import { MemoryStorage } from "../../lib/store/memoryStorage";
import { writeSheets, type Sheet } from "../../lib/store/sheets";

const SHEETS = 42;
const CARDS = 20;
const LINES = 10;
const OPERATIONS = Number(process.env.BENCH_OPS ?? 10_000);
const NOW = Date.parse("2026-03-01T12:00:00.000Z");

function rng(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), a | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function makeSheets(): Sheet[] {
  const at = new Date(NOW - 86_400_000).toISOString();
  return Array.from({ length: SHEETS }, (_, s) => ({
    id: `sheet-${s}`,
    gameId: "tekken8",
    characterId: `char-${s}`,
    createdAt: at,
    updatedAt: at,
    planSeeded: 11,
    notes: [],
    cards: Array.from({ length: CARDS }, (_, c) => ({
      id: `card-${s}-${c}`,
      sheetId: `sheet-${s}`,
      label: `card ${c}`,
      size: "small",
      order: c,
      tab: c < 5 ? "moves" : "plan",
      isAux: false,
      createdAt: at,
      lines: Array.from({ length: LINES }, (_, l) => ({
        id: `line-${s}-${c}-${l}`,
        cardId: `card-${s}-${c}`,
        order: l,
        text: `Move ${l}`,
        pinned: false,
        moveRef: `Jin-${c}-${l}`,
        cmd: `${l}`,
        u: at,
      })),
    })),
  }));
}

const median = (xs: number[]) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

export async function main(): Promise<void> {
  let clock = NOW;
  let ids = 0;
  configureStore({ storage: new MemoryStorage(), events: null, now: () => (clock += 3), randomUUID: () => `b-${++ids}` });
  // The page holds the sheets it shows; each save hands back the stored copy.
  const held = makeSheets();
  writeSheets(held);
  const rand = rng(2026);
  const pick = <T>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)];
  const opTimes: number[] = [];
  const baseTimes: number[] = [];
  for (let i = 0; i < OPERATIONS; i++) {
    const at = Math.floor(rand() * held.length);
    const sheet = held[at];
    const save = (next: Sheet) => (held[at] = saveEdit(next)!);
    const card = pick(sheet.cards!);
    const line = card.lines!.length ? pick(card.lines!) : undefined;
    const r = rand();
    const t0 = performance.now();
    if (r < 0.3 && line) commit(Op.updateLineText(sheet, card.id, line.id, "edit " + i), save);
    else if (r < 0.45) commit(Op.addMoveLine(sheet, card.id, { text: "New", moveRef: "Jin-new-" + i, cmd: "1" }), save);
    else if (r < 0.6 && line && !line.pinned) commit(Op.deleteLine(sheet, card.id, line.id), save);
    else if (r < 0.75 && line) commit(Op.togglePin(sheet, card.id, line.id), save);
    else if (r < 0.9 && line) commit(Op.moveLineToCard(sheet, card.id, line.id, pick(sheet.cards!).id), save);
    else commit(Op.addLine(sheet, card.id), save);
    const t1 = performance.now();
    JSON.stringify(held);
    const t2 = performance.now();
    opTimes.push(t1 - t0);
    baseTimes.push(t2 - t1);
  }
  const op = median(opTimes);
  const base = median(baseTimes);
  console.log(`sheet operation + save (${SHEETS} sheets × ${CARDS} cards × ${LINES} lines, ${OPERATIONS} ops): median ${op.toFixed(3)} ms`);
  console.log(`baseline JSON.stringify of the sheets key: median ${base.toFixed(3)} ms`);
  console.log(`ratio: ${(op / base).toFixed(2)}×`);
}
