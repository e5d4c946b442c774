// Move notes, sidesteps, marks, play sessions, adopted notes and the record lists
// (drills, check-offs, combos, clips, focus items, recent matches).

import { K } from "./keys";
import {
  addTombstone,
  addTombstones,
  isPlainObject,
  notifyStore,
  nowMs,
  nowStamp,
  readList,
  readObject,
  readTombstones,
  removeTombstone,
  stampOf,
  storeReadText,
  writeGuardActive,
  writeJson,
} from "./localStore";
import { markCurrentSheetTouched } from "./sheets";

// ---------------------------------------------------------------- move notes

/** A reference to a move (by its frame-data id) inside a note, line, drill or combo. */
export interface MoveRef {
  /** The move's frame-data id. */
  id: string;
  name: string;
  cmd?: string;
  show?: "cmd" | "name";
  side?: "your" | "opp";
}

export interface MoveNote {
  id: string;
  text?: string;
  refs?: MoveRef[];
  u?: string;
  [field: string]: unknown;
}

export type MoveNotes = Record<string, MoveNote[]>;

export function moveNotesObject(): MoveNotes {
  return readObject<MoveNotes>(K.moveNotes);
}

export function moveMemosObject(): Record<string, string> {
  return readObject<Record<string, string>>(K.moveMemos);
}

const nonBlank = (t: unknown): t is string => typeof t === "string" && t.trim() !== "";

export function moveNotesFor(key: string): MoveNote[] {
  const notes = moveNotesObject()[key];
  if (Array.isArray(notes) && notes.length) return notes;
  const memo = moveMemosObject()[key];
  return nonBlank(memo) ? [{ id: "legacy", text: memo }] : [];
}

export function moveNoteText(key: string): string | undefined {
  const text = moveNotesFor(key)
    .map((n) => n.text)
    .filter(nonBlank)
    .join("\n")
    .trim();
  return text || undefined;
}

/** Per move key, the unique id of each non-blank note (by index in the move's list). */
export function uniqueNoteIds(obj: MoveNotes): Map<string, Map<number, string>> {
  const taken = new Set<string>();
  const out = new Map<string, Map<number, string>>();
  for (const key of Object.keys(obj).sort()) {
    const list = obj[key];
    if (!Array.isArray(list)) continue;
    const ids = new Map<number, string>();
    list.forEach((n, i) => {
      if (!n || !nonBlank(n.text)) return;
      let id = String(n.id);
      if (taken.has(id)) {
        const base = id + "#" + key;
        id = base;
        for (let k = 2; taken.has(id); k++) id = base + "#" + k;
      }
      taken.add(id);
      ids.set(i, id);
    });
    out.set(key, ids);
  }
  return out;
}

function allUniqueIds(obj: MoveNotes): Set<string> {
  const s = new Set<string>();
  for (const m of uniqueNoteIds(obj).values()) for (const id of m.values()) s.add(id);
  return s;
}

const refsJson = (refs: unknown) => JSON.stringify(refs ?? []);

export function saveMoveNotes(key: string, notes: MoveNote[]): void {
  if (writeGuardActive()) return;
  const old = moveNotesObject();
  const stored = Array.isArray(old[key]) ? old[key] : [];
  const now = nowStamp();

  const keep = new Set(notes.map((n) => n.id));
  const oldUnique = uniqueNoteIds(old).get(key) ?? new Map<number, string>();
  const graves: string[] = [];
  stored.forEach((n, i) => {
    if (keep.has(n.id) || !nonBlank(n.text)) return;
    graves.push(n.id);
    const u = oldUnique.get(i);
    if (u && u !== n.id) graves.push(u);
  });

  const byId = new Map(stored.map((n) => [n.id, n]));
  const stamped = notes.map((n) => {
    const prev = byId.get(n.id);
    if (prev && prev.text === n.text && refsJson(prev.refs) === refsJson(n.refs)) {
      return n.u ? n : prev.u ? { ...n, u: prev.u } : n;
    }
    return { ...n, u: now };
  });

  const next: MoveNotes = { ...old };
  if (stamped.length) next[key] = stamped;
  else delete next[key];
  const newUnique = allUniqueIds(next);
  for (const id of allUniqueIds(old)) if (!newUnique.has(id) && !graves.includes(id)) graves.push(id);

  addTombstones(K.moveNotesDeleted, graves);
  writeJson(K.moveNotes, next);
  const memos = moveMemosObject();
  if (key in memos) {
    const m = { ...memos };
    delete m[key];
    writeJson(K.moveMemos, m);
  }
  markCurrentSheetTouched();
  notifyStore();
}

export interface SharedMoveNote {
  noteId: string;
  wavuId: string;
  text: string;
  refs?: MoveRef[];
}

export function listAllMoveNotes(): SharedMoveNote[] {
  const obj = moveNotesObject();
  const unique = uniqueNoteIds(obj);
  const out: SharedMoveNote[] = [];
  const taken = new Set<string>();
  for (const key of Object.keys(obj).sort()) {
    const ids = unique.get(key);
    (obj[key] ?? []).forEach((n, i) => {
      const id = ids?.get(i);
      if (!id) return;
      taken.add(id);
      const text = String(n.text).trim();
      const entry: SharedMoveNote = { noteId: id, wavuId: key, text };
      const refs = Array.isArray(n.refs) ? n.refs.filter((r) => nonBlank(r?.name) && text.includes(r.name!)) : [];
      if (refs.length) entry.refs = refs;
      out.push(entry);
    });
  }
  const memos = moveMemosObject();
  for (const key of Object.keys(memos).sort()) {
    if (Array.isArray(obj[key]) && obj[key].length) continue;
    const memo = memos[key];
    if (!nonBlank(memo)) continue;
    let id = "legacy:" + key;
    for (let n = 2; taken.has(id); n++) id = "legacy:" + key + "#" + n;
    taken.add(id);
    out.push({ noteId: id, wavuId: key, text: memo.trim() });
  }
  return out;
}

export const moveNoteTombstones = () => readTombstones(K.moveNotesDeleted);
export const sheetNoteTombstones = () => readTombstones(K.matchupNotesDeleted);
export const moveStepTombstones = () => readTombstones(K.moveStepsDeleted);

// ---------------------------------------------------------------- sidesteps

export interface MoveStep {
  l?: string;
  la?: boolean;
  r?: string;
  ra?: boolean;
  u?: string;
  d?: boolean;
  [field: string]: unknown;
}

export function moveSteps(): Record<string, MoveStep> {
  return readObject<Record<string, MoveStep>>(K.moveSteps);
}

export function moveStepFor(key: string): MoveStep | null {
  const v = moveSteps()[key];
  return isPlainObject(v) ? v : null;
}

const present = (v: unknown) => v !== undefined && v !== null && v !== "";

export function saveMoveStep(key: string, step: { l?: string; la?: boolean; r?: string; ra?: boolean }): void {
  if (writeGuardActive()) return;
  const rec: MoveStep = {};
  if (present(step.l)) {
    rec.l = step.l;
    if (step.la === true) rec.la = true;
  }
  if (present(step.r)) {
    rec.r = step.r;
    if (step.ra === true) rec.ra = true;
  }
  const all = { ...moveSteps() };
  if (rec.l !== undefined || rec.r !== undefined) {
    rec.u = nowStamp();
    all[key] = rec;
    writeJson(K.moveSteps, all);
    removeTombstone(K.moveStepsDeleted, key);
  } else {
    const existed = all[key];
    if (existed) {
      delete all[key];
      writeJson(K.moveSteps, all);
      if (!existed.d) addTombstone(K.moveStepsDeleted, key, { refresh: true });
    }
  }
  markCurrentSheetTouched();
  notifyStore();
}

// ---------------------------------------------------------------- played, attendance, notice reads

export function normalizeCharacterName(name: string): string {
  const lower = String(name ?? "").toLowerCase();
  const slug = lower.replace(/[^a-z0-9]/g, "");
  return slug || "n:" + lower.trim();
}

export function playedMarks(): Record<string, string> {
  return readObject<Record<string, string>>(K.played);
}

export const LEGACY_ATTEND_STAMP = "2026-08-26T00:00:00.000Z";

/** Attendance marks; the older stored list of ids reads as marks of one fixed date. */
export function attendMarks(): Record<string, string> {
  const raw = storeReadText(K.eventAttend);
  if (!raw) return {};
  let v: unknown;
  try {
    v = JSON.parse(raw);
  } catch {
    return {};
  }
  if (Array.isArray(v)) {
    const out: Record<string, string> = {};
    for (const id of v) if (typeof id === "string") out[id] = LEGACY_ATTEND_STAMP;
    return out;
  }
  return isPlainObject(v) ? (v as Record<string, string>) : {};
}

function toggleMark(key: string, tombKey: string, marks: Record<string, string>, id: string): boolean {
  const next = { ...marks };
  let on: boolean;
  if (next[id] !== undefined) {
    delete next[id];
    writeJson(key, next);
    addTombstone(tombKey, id, { refresh: true });
    on = false;
  } else {
    next[id] = nowStamp();
    writeJson(key, next);
    removeTombstone(tombKey, id);
    on = true;
  }
  notifyStore();
  return on;
}

export function togglePlayed(name: string): boolean {
  return toggleMark(K.played, K.playedDeleted, playedMarks(), normalizeCharacterName(name));
}

export function toggleAttend(eventId: string): boolean {
  return toggleMark(K.eventAttend, K.eventAttendDeleted, attendMarks(), eventId);
}

export const NOTICE_READ_WINDOW_MS = 5_184_000_000;

export function noticeReads(): Record<string, string> {
  return readObject<Record<string, string>>(K.eventNoticeRead);
}

export function markNoticesRead(ids: readonly string[], now = nowMs()): void {
  if (!ids.length) return;
  const reads = noticeReads();
  if (ids.every((id) => reads[id] !== undefined)) return;
  const cutoff = now - NOTICE_READ_WINDOW_MS;
  const next: Record<string, string> = {};
  for (const [id, at] of Object.entries(reads)) {
    const t = typeof at === "string" ? Date.parse(at) : NaN;
    if (!Number.isNaN(t) && t >= cutoff) next[id] = at;
  }
  const stamp = stampOf(now);
  for (const id of ids) if (next[id] === undefined) next[id] = stamp;
  writeJson(K.eventNoticeRead, next);
}

// ---------------------------------------------------------------- play sessions

export interface PlaySession {
  s: number;
  e: number;
}

const MAX_SESSIONS = 5000;

const validSession = (x: unknown): x is PlaySession =>
  isPlainObject(x) &&
  typeof x.s === "number" &&
  typeof x.e === "number" &&
  Number.isFinite(x.s) &&
  Number.isFinite(x.e) &&
  x.e > x.s;

export function readPlaySessions(): PlaySession[] {
  return readList<unknown>(K.playtime).filter(validSession);
}

export function mergePlaySessions(sessions: readonly PlaySession[]): boolean {
  const byStart = new Map(readPlaySessions().map((x) => [x.s, x]));
  let took = false;
  for (const x of sessions) {
    if (!validSession(x)) continue;
    const have = byStart.get(x.s);
    if (!have || have.e < x.e) {
      byStart.set(x.s, { s: x.s, e: x.e });
      took = true;
    }
  }
  if (!took) return false;
  const list = [...byStart.values()].sort((a, b) => a.s - b.s).slice(-MAX_SESSIONS);
  writeJson(K.playtime, list);
  return true;
}

// ---------------------------------------------------------------- adopted notes

export interface AdoptedNote {
  id: string;
  text?: string;
  col?: number;
  [field: string]: unknown;
}

export type AdoptedNotes = Record<string, AdoptedNote[]>;

export function adoptedNotes(): AdoptedNotes {
  return readObject<AdoptedNotes>(K.adoptedNotes);
}

export function adoptedNotesFor(key: string): AdoptedNote[] {
  const l = adoptedNotes()[key];
  return Array.isArray(l) ? l : [];
}

export function adoptNote(key: string, note: AdoptedNote): void {
  if (writeGuardActive()) return;
  const all = { ...adoptedNotes() };
  const list = adoptedNotesFor(key);
  if (!list.some((n) => n.id === note.id)) {
    // A fresh stamp lets this adoption outlive an older un-adopt's tombstone at the next merge.
    all[key] = [...list, { ...note, u: nowStamp() }];
    writeJson(K.adoptedNotes, all);
  }
  removeTombstone(K.adoptedNotesDeleted, note.id);
  markCurrentSheetTouched();
  notifyStore();
}

export function unadoptNote(key: string, id: string): void {
  if (writeGuardActive()) return;
  const all = { ...adoptedNotes() };
  const list = adoptedNotesFor(key).filter((n) => n.id !== id);
  if (list.length) all[key] = list;
  else delete all[key];
  writeJson(K.adoptedNotes, all);
  addTombstone(K.adoptedNotesDeleted, id);
}

function dropIds(obj: AdoptedNotes, ids: ReadonlySet<string>): { next: AdoptedNotes; removed: number } {
  const next: AdoptedNotes = {};
  let removed = 0;
  for (const [k, list] of Object.entries(obj)) {
    if (!Array.isArray(list)) continue;
    const kept = list.filter((n) => !ids.has(n?.id));
    removed += list.length - kept.length;
    if (kept.length) next[k] = kept;
  }
  return { next, removed };
}

export function dropAdoptedNotes(ids: readonly string[]): number {
  const { next, removed } = dropIds(adoptedNotes(), new Set(ids));
  if (removed) writeJson(K.adoptedNotes, next);
  return removed;
}

// Column heights follow how tall a note renders: wide (CJK, Hangul, full-width) characters count double.
const WIDE_RANGES: Array<[number, number]> = [
  [0x1100, 0x115f], [0x2e80, 0x303e], [0x3041, 0x33ff], [0x3400, 0x4dbf], [0x4e00, 0x9fff], [0xa000, 0xa4cf],
  [0xac00, 0xd7a3], [0xf900, 0xfaff], [0xfe30, 0xfe6f], [0xff00, 0xff60], [0xffe0, 0xffe6],
];

function textWidth(line: string): number {
  let w = 0;
  for (const ch of line) {
    const c = ch.codePointAt(0)!;
    w += WIDE_RANGES.some(([a, b]) => c >= a && c <= b) ? 1 : 0.5;
  }
  return w;
}

export function noteHeight(note: { text?: unknown }): number {
  const text = typeof note.text === "string" ? note.text : "";
  let lines = 0;
  for (const line of text.split("\n")) lines += Math.max(1, Math.ceil(textWidth(line) / 24));
  return 6 + 24.8 * lines;
}

function balanceColumns(list: AdoptedNote[]): AdoptedNote[] {
  const h = [0, 0];
  return list.map((n) => {
    const col = h[1] < h[0] ? 1 : 0;
    h[col] += noteHeight(n);
    return { ...n, col };
  });
}

const validCol = (c: unknown) => c === 0 || c === 1;

/** Adopted matchup notes with the older "|your" / "|opponent" keys folded in and every note in a column. */
export function normalizeAdoptedMatchupNotes(raw: unknown): AdoptedNotes {
  if (!isPlainObject(raw)) return {};
  const out: AdoptedNotes = {};
  for (const [rawKey, list] of Object.entries(raw)) {
    if (!Array.isArray(list)) continue;
    const key = rawKey.replace(/\|(your|opponent)$/, "");
    const into = (out[key] ??= []);
    for (const n of list) if (isPlainObject(n) && !into.some((x) => x.id === n.id)) into.push(n as AdoptedNote);
  }
  for (const key of Object.keys(out)) {
    if (out[key].some((n) => !validCol(n.col))) out[key] = balanceColumns(out[key]);
  }
  return out;
}

let matchupCacheSource: unknown = null;
let matchupCacheValue: AdoptedNotes = {};

export function adoptedMatchupNotes(): AdoptedNotes {
  const raw = readObject(K.adoptedMatchupNotes);
  if (raw !== matchupCacheSource) {
    matchupCacheSource = raw;
    matchupCacheValue = normalizeAdoptedMatchupNotes(raw);
  }
  return matchupCacheValue;
}

export function adoptedMatchupNotesFor(key: string): AdoptedNote[] {
  return adoptedMatchupNotes()[key] ?? [];
}

export function adoptMatchupNote(key: string, note: AdoptedNote): void {
  if (writeGuardActive()) return;
  const list = adoptedMatchupNotesFor(key);
  if (list.some((n) => n.id === note.id)) return;
  let col = note.col;
  if (!validCol(col)) {
    const h = [0, 0];
    for (const n of list) h[n.col === 1 ? 1 : 0] += noteHeight(n);
    col = h[1] < h[0] ? 1 : 0;
  }
  writeJson(K.adoptedMatchupNotes, { ...adoptedMatchupNotes(), [key]: [...list, { ...note, col, u: nowStamp() }] });
  removeTombstone(K.adoptedMatchupDeleted, note.id);
  markCurrentSheetTouched();
  notifyStore();
}

export function unadoptMatchupNote(key: string, id: string): void {
  if (writeGuardActive()) return;
  const all = { ...adoptedMatchupNotes() };
  const list = (all[key] ?? []).filter((n) => n.id !== id);
  if (list.length) all[key] = list;
  else delete all[key];
  writeJson(K.adoptedMatchupNotes, all);
  addTombstone(K.adoptedMatchupDeleted, id);
}

export function moveAdoptedMatchupNote(key: string, id: string, col: number, beforeId?: string | null): void {
  const list = adoptedMatchupNotesFor(key).slice();
  const i = list.findIndex((n) => n.id === id);
  if (i < 0) return;
  const [note] = list.splice(i, 1);
  const moved = { ...note, col: col === 1 ? 1 : 0 };
  const at = beforeId ? list.findIndex((n) => n.id === beforeId) : -1;
  if (at >= 0) list.splice(at, 0, moved);
  else list.push(moved);
  writeJson(K.adoptedMatchupNotes, { ...adoptedMatchupNotes(), [key]: list });
  markCurrentSheetTouched();
}

export function dropAdoptedMatchupNotes(ids: readonly string[]): number {
  const { next, removed } = dropIds(adoptedMatchupNotes(), new Set(ids));
  if (removed) writeJson(K.adoptedMatchupNotes, next);
  return removed;
}

// ---------------------------------------------------------------- record lists

// Drills, check-offs, combos, clips and focus items are defined by their features
// (lib/practice/practiceRecords.ts, lib/combos/comboRecords.ts, lib/clips/clipRecords.ts,
// lib/sheetpage/focus/focusRecords.ts) with the list kind of recordKinds.ts.

// ---------------------------------------------------------------- recent matches

export interface RecentMatch {
  id: string;
  gameId?: string;
  yourCharId?: string;
  oppCharId?: string;
  createdAt?: string;
  logId?: string;
  [field: string]: unknown;
}

function startOfYesterday(now: number): number {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - 1);
  return d.getTime();
}

/** Entries since the start of yesterday, oldest first, near-duplicates within 5 s folded. */
export function recentMatches(): RecentMatch[] {
  const from = startOfYesterday(nowMs());
  const list = readList<RecentMatch>(K.recentMatches)
    .filter((r) => isPlainObject(r) && typeof r.createdAt === "string" && Date.parse(r.createdAt) >= from)
    .map((r) => ({ ...r }))
    .sort((a, b) => (a.createdAt! < b.createdAt! ? -1 : a.createdAt! > b.createdAt! ? 1 : 0));
  const kept: RecentMatch[] = [];
  const lastOf = new Map<string, RecentMatch>();
  for (const r of list) {
    const key = [r.gameId ?? "", r.yourCharId ?? "", r.oppCharId ?? ""].join("\u0000");
    const last = lastOf.get(key);
    if (last && Date.parse(r.createdAt!) - Date.parse(last.createdAt!) <= 5000) {
      if (r.logId && !last.logId) last.logId = r.logId;
      continue;
    }
    lastOf.set(key, r);
    kept.push(r);
  }
  return kept;
}

export function linkRecentMatch(oppCharId: string, logId: string): void {
  const kept = recentMatches();
  let pick: RecentMatch | null = null;
  for (const r of kept) {
    if (r.oppCharId !== oppCharId || r.logId) continue;
    if (!pick || r.createdAt! >= pick.createdAt!) pick = r;
  }
  if (!pick) return;
  pick.logId = logId;
  writeJson(K.recentMatches, kept);
}


