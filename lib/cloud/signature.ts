// Signatures of the local document: one short hash tells whether the cloud row still equals what this
// device last synchronised, without comparing whole documents.
import { canonicalJson, isPlainObject, syncedPart, type JsonObject } from "../store/localStore";
import type { BackupSnapshot } from "../store/snapshot";

export const SIG_VERSION = 12;

/** Short key → document field, in the order the compact form is written. */
const COMPACT_FIELDS: ReadonlyArray<[string, keyof BackupSnapshot, "list" | "object"]> = [
  ["g", "games", "list"],
  ["c", "characters", "list"],
  ["s", "sheets", "list"],
  ["m", "moveMemos", "object"],
  ["n", "moveNotes", "object"],
  ["ms", "moveSteps", "object"],
  ["pl", "played", "object"],
  ["ea", "eventAttend", "object"],
  ["enr", "eventNoticeRead", "object"],
  ["op", "opponents", "object"],
  ["a", "adoptedNotes", "object"],
  ["am", "adoptedMatchupNotes", "object"],
  ["l", "matchLogs", "list"],
  ["ld", "deletedMatchLogs", "list"],
  ["p", "practiceItems", "list"],
  ["pc", "practiceChecks", "list"],
  ["pd", "deletedPracticeItems", "list"],
  ["pcd", "deletedPracticeChecks", "list"],
  ["cb", "combos", "list"],
  ["cbd", "deletedCombos", "list"],
  ["cl", "clips", "list"],
  ["cld", "deletedClips", "list"],
  ["f", "focusItems", "list"],
  ["fd", "deletedFocusItems", "list"],
  ["nd", "deletedMoveNotes", "list"],
  ["mnd", "deletedMatchupNotes", "list"],
  ["sd", "deletedMoveSteps", "list"],
  ["ad", "deletedAdoptedNotes", "list"],
  ["amd", "deletedAdoptedMatchupNotes", "list"],
  ["pld", "deletedPlayed", "list"],
  ["ead", "deletedEventAttend", "list"],
  ["cd", "deletedCards", "list"],
  ["lnd", "deletedLines", "list"],
  ["sid", "deletedSummaryItems", "list"],
  ["csd", "deletedCardSummaries", "list"],
];

export type SyncDocument = Partial<BackupSnapshot> | JsonObject | null | undefined;

export function compactSnapshot(doc: SyncDocument): JsonObject {
  const d = (isPlainObject(doc) ? doc : {}) as JsonObject;
  const out: JsonObject = {};
  for (const [short, field, kind] of COMPACT_FIELDS) {
    const v = d[field];
    out[short] = kind === "list" ? (Array.isArray(v) ? v : []) : isPlainObject(v) ? v : {};
  }
  // Device-local and bookkeeping settings (recent opponents, settingsUpdatedAt) never change a signature.
  out.t = syncedPart(isPlainObject(d.settings) ? d.settings : {});
  return out;
}

/** cyrb53, seed 0, written in base 36. */
export function cyrb53(text: string, seed = 0): string {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 0x9e3779b1);
    h2 = Math.imul(h2 ^ c, 0x5f356495);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 0x85ebca6b) ^ Math.imul(h2 ^ (h2 >>> 13), 0xc2b2ae35);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 0x85ebca6b) ^ Math.imul(h1 ^ (h1 >>> 13), 0xc2b2ae35);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}

export function syncSignature(doc: SyncDocument): string {
  return cyrb53(JSON.stringify(compactSnapshot(doc)));
}

/** Same data regardless of key order. */
export function canonicalSignature(doc: SyncDocument): string {
  return cyrb53(canonicalJson(compactSnapshot(doc)));
}

const nonEmptyList = (v: unknown) => Array.isArray(v) && v.length > 0;
const nonEmptyObject = (v: unknown) => isPlainObject(v) && Object.keys(v).length > 0;
const someText = (v: unknown) => typeof v === "string" && v.trim() !== "";

function opponentHasMemo(rec: unknown): boolean {
  if (!isPlainObject(rec)) return false;
  if (someText(rec.memo)) return true;
  if (isPlainObject(rec.charMemos) && Object.values(rec.charMemos).some(someText)) return true;
  if (nonEmptyList(rec.lines)) return true;
  return isPlainObject(rec.charLines) && Object.values(rec.charLines).some(nonEmptyList);
}

/** Anything the user wrote or recorded: sheets, memos, notes, sidesteps, records and opponent memos. */
export function hasUserContent(doc: SyncDocument): boolean {
  if (!isPlainObject(doc)) return false;
  const d = doc as JsonObject;
  if (nonEmptyList(d.sheets)) return true;
  if (nonEmptyObject(d.moveMemos) || nonEmptyObject(d.moveNotes) || nonEmptyObject(d.moveSteps)) return true;
  for (const f of ["matchLogs", "practiceItems", "practiceChecks", "combos", "clips", "focusItems"]) {
    if (nonEmptyList(d[f])) return true;
  }
  return isPlainObject(d.opponents) && Object.values(d.opponents).some(opponentHasMemo);
}

/** Attendance marks, attendance tombstones or notice reads. */
export function hasEventMarks(doc: SyncDocument): boolean {
  if (!isPlainObject(doc)) return false;
  const d = doc as JsonObject;
  return nonEmptyObject(d.eventAttend) || nonEmptyList(d.deletedEventAttend) || nonEmptyObject(d.eventNoticeRead);
}
