// The whole local document as one JSON value, and the merge of an incoming document into the store:
// record by record, by change stamp and tombstone, so no side's newer edit and no deletion is lost.

import {
  canonicalJson,
  dropReadCache,
  isPlainObject,
  notifyStore,
  nowStamp,
  raiseSheetRevision,
  recomputeStoragePressure,
  runAtomically,
  storeEnvironment,
  storeReadText,
  storeWrite,
  touchedSheets,
  type AppSettings,
  type CheckTombstone,
  type JsonObject,
  type MatchLog,
  type Tombstone,
} from "./localStore";
import { gravesOf, mergeTombstones, tombs } from "./mergeRules";
import type { Opponents } from "./opponents";
import type { AdoptedNotes, MoveNote } from "./records";
import { recordKinds, type Direction, type Graves, type MergeInput } from "./recordRegistry";
import { sheetHasContent, type Character, type Game, type Sheet } from "./sheets";
// The store's own kinds; the features' are defined with them by app/recordKinds.ts.
import "./storeKinds";

export type { Direction };

/**
 * The backup document, as far as today's kinds write it. Each record kind adds its own fields
 * (recordRegistry.ts); the fields listed here are the ones older documents have.
 */
export interface BackupSnapshot {
  app: "toravel";
  version: 1;
  exportedAt: string;
  games: Game[];
  characters: Character[];
  sheets: Sheet[];
  settings: AppSettings;
  moveMemos: Record<string, string>;
  moveNotes: Record<string, MoveNote[]>;
  moveSteps: Record<string, JsonObject>;
  played: Record<string, string>;
  eventAttend: Record<string, string>;
  eventNoticeRead: Record<string, string>;
  opponents: Opponents;
  adoptedNotes: AdoptedNotes;
  adoptedMatchupNotes: AdoptedNotes;
  matchLogs: MatchLog[];
  deletedMatchLogs: Tombstone[];
  practiceItems: JsonObject[];
  practiceChecks: JsonObject[];
  deletedPracticeItems: Tombstone[];
  deletedPracticeChecks: CheckTombstone[];
  combos: JsonObject[];
  deletedCombos: Tombstone[];
  clips: JsonObject[];
  deletedClips: Tombstone[];
  focusItems: JsonObject[];
  deletedFocusItems: Tombstone[];
  deletedMoveNotes: Tombstone[];
  deletedMatchupNotes: Tombstone[];
  deletedMoveSteps: Tombstone[];
  deletedAdoptedNotes: Tombstone[];
  deletedAdoptedMatchupNotes: Tombstone[];
  deletedPlayed: Tombstone[];
  deletedEventAttend: Tombstone[];
  deletedCards: Tombstone[];
  deletedLines: Tombstone[];
  deletedSummaryItems: Tombstone[];
  deletedCardSummaries: Tombstone[];
  // Written only when non-empty; documents from before these lists read as having none.
  deletedSheets?: Tombstone[];
  deletedGames?: Tombstone[];
  deletedCharacters?: Tombstone[];
  [field: string]: unknown;
}

export const NOT_A_BACKUP = "not-a-toravel-backup";

/** Session flag: the store was just replaced from a backup or the cloud; the page after the reload says so. */
export const RESTORED_NOTICE_FLAG = "toravel.restoredNotice";

/**
 * The order of the fields in the documents written so far, kept so a document stays the same text;
 * the fields of kinds added later follow, in the order the kinds are defined.
 */
const FIELD_ORDER: readonly string[] = [
  "app", "version", "exportedAt", "games", "characters", "sheets", "settings", "moveMemos", "moveNotes", "moveSteps",
  "played", "eventAttend", "eventNoticeRead", "opponents", "adoptedNotes", "adoptedMatchupNotes", "matchLogs",
  "deletedMatchLogs", "practiceItems", "practiceChecks", "deletedPracticeItems", "deletedPracticeChecks", "combos",
  "deletedCombos", "clips", "deletedClips", "focusItems", "deletedFocusItems", "deletedMoveNotes", "deletedMatchupNotes",
  "deletedMoveSteps", "deletedAdoptedNotes", "deletedAdoptedMatchupNotes", "deletedPlayed", "deletedEventAttend",
  "deletedCards", "deletedLines", "deletedSummaryItems", "deletedCardSummaries", "deletedSheets", "deletedGames",
  "deletedCharacters",
];

/** `doc`'s fields in the order documents were written in (`FIELD_ORDER`), then the others as they came. */
export function inFieldOrder<T extends JsonObject>(doc: T, order: readonly string[]): T {
  const rank = (k: string) => {
    const i = order.indexOf(k);
    return i < 0 ? order.length : i;
  };
  const keys = Object.keys(doc);
  const sorted = keys.map((k, i) => [k, i] as const).sort(([a, i], [b, j]) => rank(a) - rank(b) || i - j);
  return Object.fromEntries(sorted.map(([k]) => [k, doc[k]])) as T;
}

// ---------------------------------------------------------------- the store's current document

export function exportSnapshot(): BackupSnapshot {
  const doc: JsonObject = { app: "toravel", version: 1, exportedAt: nowStamp() };
  for (const kind of recordKinds()) {
    if (kind.snapshotField) doc[kind.snapshotField] = kind.read();
    for (const t of kind.tombstones ?? []) {
      if (!t.snapshotField) continue;
      const list = t.read ? t.read() : tombs(t.key);
      if (list.length || !t.omitWhenEmpty) doc[t.snapshotField] = list;
    }
  }
  // The kinds write their fields with the types BackupSnapshot names (their definitions read them).
  return inFieldOrder(doc, FIELD_ORDER) as BackupSnapshot;
}

// ---------------------------------------------------------------- summary

export interface SnapshotSummary {
  editedChars: number;
  moveNotes: number;
  matchNotes: number;
  matchLogs: number;
  lastEditedAt: string | null;
}

export function summarizeSnapshot(doc: Partial<BackupSnapshot> | null | undefined): SnapshotSummary {
  const sheets = Array.isArray(doc?.sheets) ? (doc!.sheets as Sheet[]).filter(isPlainObject) : [];
  const chars = new Set<unknown>();
  let matchNotes = 0;
  let last: string | null = null;
  for (const s of sheets) {
    if (sheetHasContent(s)) chars.add(s.characterId);
    for (const n of Array.isArray(s.notes) ? s.notes : []) if (typeof n?.text === "string" && n.text.trim()) matchNotes++;
    if (typeof s.updatedAt === "string" && (last === null || s.updatedAt > last)) last = s.updatedAt;
  }
  let moveNotes = 0;
  if (isPlainObject(doc?.moveNotes)) {
    for (const l of Object.values(doc!.moveNotes!)) if (Array.isArray(l)) moveNotes += l.length;
  } else if (isPlainObject(doc?.moveMemos)) {
    for (const m of Object.values(doc!.moveMemos!)) if (typeof m === "string" && m.trim()) moveNotes++;
  }
  return {
    editedChars: chars.size,
    moveNotes,
    matchNotes,
    matchLogs: Array.isArray(doc?.matchLogs) ? doc!.matchLogs!.length : 0,
    lastEditedAt: last,
  };
}

// ---------------------------------------------------------------- the merge

export function validateSnapshot(doc: unknown): asserts doc is Partial<BackupSnapshot> & { app: "toravel" } {
  if (
    !isPlainObject(doc) ||
    doc.app !== "toravel" ||
    !Array.isArray(doc.sheets) ||
    !Array.isArray(doc.games) ||
    !Array.isArray(doc.characters)
  ) {
    throw new Error(NOT_A_BACKUP);
  }
}

/** Every key the merge writes, with its new value, computed before anything is written. */
export function planMerge(docIn: unknown, dir: Direction = "incoming"): Array<[string, unknown]> {
  validateSnapshot(docIn);
  const doc = docIn as Partial<BackupSnapshot> & JsonObject;
  const writes: Array<[string, unknown]> = [];
  const kinds = recordKinds();

  // The tombstone lists first: a record's merge reads the merged deletion marks.
  const graveLists = new Map<string, Graves>();
  for (const kind of kinds) {
    for (const t of kind.tombstones ?? []) {
      if (!t.snapshotField || t.ownMerge) continue;
      const merged = mergeTombstones(tombs(t.key), doc[t.snapshotField]);
      graveLists.set(t.key, gravesOf(merged));
      writes.push([t.key, merged]);
    }
  }
  const input: MergeInput = {
    dir,
    doc,
    graves: (key) => {
      const g = graveLists.get(key);
      if (!g) throw new Error(`no tombstone list ${key} is merged by id`);
      return g;
    },
  };
  for (const kind of kinds) {
    if (!kind.merge || (kind.mergeOnlyWhenSent && !(kind.snapshotField! in doc))) continue;
    writes.push(...kind.merge(input));
  }
  return writes;
}

/**
 * Folds an incoming document into the store. All merged values are computed first and written in one
 * staged pass: if any write fails (the quota, after eviction and retry), every key is put back as it
 * was and the error goes to the caller.
 */
export function mergeSnapshot(doc: unknown, direction: Direction = "incoming"): void {
  validateSnapshot(doc);
  if (!storeEnvironment().storage) return;
  dropReadCache();
  touchedSheets.clear();
  const writes = planMerge(doc, direction);
  runAtomically(() => {
    for (const [key, value] of writes) {
      const json = JSON.stringify(value);
      const old = storeReadText(key);
      if (old === json || (old === null && (json === "[]" || json === "{}"))) continue;
      storeWrite(key, json);
    }
  });
  dropReadCache();
  raiseSheetRevision();
  recomputeStoragePressure();
  notifyStore();
}

/** Canonical text of a document without its export time, for comparing two stores. */
export function snapshotSignatureForTests(doc: BackupSnapshot): string {
  const { exportedAt: _e, ...rest } = doc;
  return canonicalJson(rest);
}
