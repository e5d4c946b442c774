// Merge of two local documents of 20,000 records each: the median time of `mergeSnapshot` into a
// store holding the first, against a plain JSON parse and stringify of the same two documents.
import { configureStore } from "../../lib/store/localStore";
import { MemoryStorage } from "../../lib/store/memoryStorage";
import { exportSnapshot, mergeSnapshot, type BackupSnapshot } from "../../lib/store/snapshot";

const RECORDS = 20_000;
const ROUNDS = 15;
const NOW = Date.parse("2026-03-01T12:00:00.000Z");
const stamp = (ms: number) => new Date(ms).toISOString();

/**
 * One device's document: match records, drills, combos, clips, focus items, move notes and sheet
 * lines adding up to RECORDS, half of them shared with the other device (same ids, other edits).
 */
export function makeDocument(side: number): BackupSnapshot {
  const own = (i: number) => (i % 2 === 0 ? `s${i}` : `d${side}-${i}`);
  const at = (i: number) => stamp(NOW - 86_400_000 + i * 10 + side * 3);
  const take = (share: number) => Math.round(RECORDS * share);
  const matchLogs = Array.from({ length: take(0.4) }, (_, i) => ({
    id: "mlog-" + own(i),
    gameId: "tekken8",
    yourCharId: "char-1",
    oppCharId: "char-" + (i % 40),
    createdAt: at(i),
    updatedAt: at(i + side * 5),
    result: i % 3 ? "win" : "loss",
    games: ["win", "loss", "win"],
    memo: "memo " + i,
  }));
  const list = (kind: string, n: number) =>
    Array.from({ length: n }, (_, i) => ({ id: `${kind}-${own(i)}`, charId: "char-" + (i % 40), order: i, createdAt: at(i), updatedAt: at(i + side), text: kind + i }));
  const moveNotes: Record<string, Array<{ id: string; text: string; u: string }>> = {};
  for (let i = 0; i < take(0.1); i++) (moveNotes["Law-" + (i % 500)] ??= []).push({ id: "note-" + own(i), text: "note " + i, u: at(i) });
  const lines = take(0.1);
  const sheets = Array.from({ length: 40 }, (_, s) => ({
    id: "sheet-" + s,
    gameId: "tekken8",
    characterId: "char-" + s,
    createdAt: at(0),
    updatedAt: at(s + side),
    touched: true,
    cards: Array.from({ length: 5 }, (_, c) => ({
      id: `card-${s}-${c}`,
      sheetId: "sheet-" + s,
      label: "card " + c,
      order: c,
      u: at(c),
      lines: Array.from({ length: lines / 200 }, (_, l) => ({ id: `line-${s}-${c}-${own(l)}`, cardId: `card-${s}-${c}`, order: l, text: "line", u: at(l + side) })),
    })),
    notes: [{ id: `snote-${s}`, text: "matchup", order: 0, u: at(s) }],
  }));
  const tombs = (kind: string) => Array.from({ length: 200 }, (_, i) => ({ id: `${kind}-d${side}-gone${i}`, at: at(i) }));
  return {
    app: "toravel",
    version: 1,
    exportedAt: stamp(NOW),
    games: [{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }],
    characters: Array.from({ length: 40 }, (_, i) => ({ id: "char-" + i, gameId: "tekken8", name: "C" + i, nameEn: "C" + i })),
    sheets,
    settings: { lang: "ja", settingsUpdatedAt: at(side) },
    moveMemos: {},
    moveNotes,
    moveSteps: {},
    played: {},
    eventAttend: {},
    eventNoticeRead: {},
    opponents: {},
    adoptedNotes: {},
    adoptedMatchupNotes: {},
    matchLogs,
    deletedMatchLogs: tombs("mlog"),
    practiceItems: list("prac", take(0.1)),
    practiceChecks: [],
    deletedPracticeItems: tombs("prac"),
    deletedPracticeChecks: [],
    combos: list("combo", take(0.1)),
    deletedCombos: tombs("combo"),
    clips: list("clip", take(0.1)),
    deletedClips: [],
    focusItems: list("focus", take(0.1)),
    deletedFocusItems: [],
    deletedMoveNotes: [],
    deletedMatchupNotes: [],
    deletedMoveSteps: [],
    deletedAdoptedNotes: [],
    deletedAdoptedMatchupNotes: [],
    deletedPlayed: [],
    deletedEventAttend: [],
    deletedCards: [],
    deletedLines: tombs("line"),
    deletedSummaryItems: [],
    deletedCardSummaries: [],
  } as BackupSnapshot;
}

export function countRecords(d: BackupSnapshot): number {
  const notes = Object.values(d.moveNotes).reduce((n, l) => n + l.length, 0);
  const lines = d.sheets.reduce((n, s) => n + (s.cards ?? []).reduce((m, c) => m + (c.lines ?? []).length, 0), 0);
  return d.matchLogs.length + d.practiceItems.length + d.combos.length + d.clips.length + d.focusItems.length + notes + lines;
}

function median(xs: number[]): number {
  const s = xs.slice().sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

function localStoreWith(doc: BackupSnapshot): MemoryStorage {
  const storage = new MemoryStorage();
  configureStore({ storage, events: null, now: () => NOW, hasUserAgentData: () => true });
  mergeSnapshot(doc);
  return storage;
}

export function main(): void {
  const local = makeDocument(1);
  const incoming = makeDocument(2);
  const localText = JSON.stringify(local);
  const incomingText = JSON.stringify(incoming);
  const baseline: number[] = [];
  const merge: number[] = [];
  let merged = 0;
  let sink = 0;
  for (let r = 0; r < ROUNDS + 2; r++) {
    let t = performance.now();
    sink += JSON.stringify(JSON.parse(localText)).length + JSON.stringify(JSON.parse(incomingText)).length;
    const b = performance.now() - t;

    localStoreWith(local);
    const doc = JSON.parse(incomingText);
    t = performance.now();
    mergeSnapshot(doc);
    const m = performance.now() - t;
    if (r >= 2) {
      // the first two rounds warm the engine up
      baseline.push(b);
      merge.push(m);
    }
    merged = countRecords(exportSnapshot());
  }
  const base = median(baseline);
  const med = median(merge);
  console.log(
    `store merge: two documents of ${countRecords(local)} and ${countRecords(incoming)} records ` +
      `(${merged} after the merge; ${(localText.length / 1e6).toFixed(1)} + ${(incomingText.length / 1e6).toFixed(1)} M characters of JSON), ` +
      `median of ${ROUNDS} rounds (Node ${process.version})`,
  );
  console.log(`  ${"JSON parse + stringify of both".padEnd(32)} ${base.toFixed(2).padStart(9)} ms   1.0x (baseline)`);
  console.log(`  ${"mergeSnapshot".padEnd(32)} ${med.toFixed(2).padStart(9)} ms ${(med / base).toFixed(1).padStart(6)}x`);
  if (sink < 0) console.log(sink);
}
