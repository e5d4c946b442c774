// The merge rules of the records: record by record, by change stamp and tombstone, so no side's newer
// edit and no deletion is lost. Each record kind's merge (its definition) is made of these.

import {
  foldRecentOpponents,
  isDeviceLocalField,
  isPlainObject,
  nowMs,
  pruneTombstones,
  readList,
  withoutDeviceLocal,
  type AppSettings,
  type CheckTombstone,
  type JsonObject,
  type Tombstone,
} from "./localStore";
import { normalizeMergedOpponents, foldName, memoOf, unionMemos, withMemo, type Opponents, type OpponentRecord } from "./opponents";
import { NOTICE_READ_WINDOW_MS, type AdoptedNote, type AdoptedNotes, type MoveNote } from "./records";
import type { Direction, Graves } from "./recordRegistry";
import { sheetHasContent, type Card, type Sheet, type SheetNote } from "./sheets";

// ---------------------------------------------------------------- tombstones as the document holds them

export function tombs(key: string): Tombstone[] {
  return pruneTombstones(readList<Tombstone>(key)).filter((t) => typeof t.id === "string");
}

export function checkTombs(key: string): CheckTombstone[] {
  return pruneTombstones(readList<CheckTombstone>(key)).filter(
    (t) => typeof t.itemId === "string" && typeof t.date === "string",
  );
}

// ---------------------------------------------------------------- shared merge rules

type Stamped = { id: string; u?: string; order?: number; [k: string]: unknown };

export const text = (v: unknown): string => (typeof v === "string" ? v : "");
export const arr = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
export const obj = <T extends JsonObject = JsonObject>(v: unknown): T => (isPlainObject(v) ? (v as T) : ({} as T));

/** An item survives when nothing names it, or its own stamp is strictly later than the tombstone. */
export function survives(item: { id: string; u?: string }, graves: Graves): boolean {
  const at = graves.get(item.id);
  if (at === undefined) return true;
  return !!item.u && item.u > at;
}

export function pick<T extends { u?: string }>(local: T, incoming: T, dir: Direction): T {
  const a = text(local.u);
  const b = text(incoming.u);
  if (b > a) return incoming;
  if (a > b) return local;
  return dir === "local" ? local : incoming;
}

const isItem = (x: unknown): x is Stamped => isPlainObject(x) && typeof x.id === "string";

export function itemListMerge<T extends Stamped>(
  local: readonly T[],
  incoming: readonly T[],
  graves: Graves,
  dir: Direction,
  combine: (l: T, i: T) => T = (l, i) => pick(l, i, dir),
): T[] {
  const out: T[] = [];
  const at = new Map<string, number>();
  for (const it of local) {
    if (!isItem(it) || at.has(it.id) || !survives(it, graves)) continue;
    at.set(it.id, out.length);
    out.push(it);
  }
  for (const it of incoming) {
    if (!isItem(it) || !survives(it, graves)) continue;
    const i = at.get(it.id);
    if (i === undefined) {
      at.set(it.id, out.length);
      out.push(it);
    } else {
      out[i] = combine(out[i], it);
    }
  }
  return sortByOrder(out);
}

// Sorted by order, then id. The order values are kept as they are: renumbering them would change items
// without a new stamp, and the incoming copy (which wins equal stamps) would reshuffle them on every merge.
function sortByOrder<T extends Stamped>(items: T[]): T[] {
  const ord = (x: T) => (typeof x.order === "number" ? x.order : 0);
  return items.slice().sort((a, b) => ord(a) - ord(b) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

export function identityMerge<T extends { id: string }>(local: readonly T[], incoming: readonly T[], dir: Direction): T[] {
  const localById = new Map<string, T>();
  for (const r of local) if (isItem(r) && !localById.has(r.id)) localById.set(r.id, r);
  const out: T[] = [];
  const seen = new Set<string>();
  for (const r of incoming) {
    if (!isItem(r) || seen.has(r.id)) continue;
    seen.add(r.id);
    out.push(dir === "local" && localById.has(r.id) ? localById.get(r.id)! : r);
  }
  for (const r of local) {
    if (!isItem(r) || seen.has(r.id)) continue;
    seen.add(r.id);
    out.push(r);
  }
  return out;
}

/** Union of two tombstone lists keeping per id the later `at`, expired entries left out. */
export function mergeTombstones(local: readonly Tombstone[], incoming: unknown): Tombstone[] {
  const by = new Map<string, Tombstone>();
  for (const t of [...local, ...arr<Tombstone>(incoming)]) {
    if (!isPlainObject(t) || typeof t.id !== "string" || typeof t.at !== "string") continue;
    const have = by.get(t.id);
    if (!have || t.at > have.at) by.set(t.id, { id: t.id, at: t.at });
  }
  return pruneTombstones([...by.values()]);
}

export const gravesOf = (list: readonly Tombstone[]): Graves => new Map(list.map((t) => [t.id, t.at]));

// ---------------------------------------------------------------- sheets

export interface SheetGraves {
  cards: Graves;
  lines: Graves;
  items: Graves;
  notes: Graves;
}

function maxSeed(a: unknown, b: unknown): number | undefined {
  const x = Math.max(typeof a === "number" ? a : 0, typeof b === "number" ? b : 0);
  return x > 0 ? x : undefined;
}

function setOrDelete(o: JsonObject, k: string, v: unknown): void {
  if (v === undefined) delete o[k];
  else o[k] = v;
}

function mergeCard(l: Card, i: Card, g: SheetGraves, dir: Direction): Card {
  const win = { ...pick(l, i, dir) };
  win.lines = itemListMerge(arr(l.lines), arr(i.lines), g.lines, dir);
  const ls = Array.isArray(l.summaryItems) ? l.summaryItems : undefined;
  const is = Array.isArray(i.summaryItems) ? i.summaryItems : undefined;
  if (!ls && !is) delete win.summaryItems;
  else if (!ls || !is) win.summaryItems = (ls ?? is)!.filter((x) => isItem(x) && survives(x, g.items));
  else win.summaryItems = itemListMerge(ls, is, g.items, dir);
  return win;
}

function mergeSheet(l: Sheet, i: Sheet, g: SheetGraves, dir: Direction): Sheet {
  const lu = text(l.updatedAt);
  const iu = text(i.updatedAt);
  const base = iu > lu ? i : lu > iu ? l : dir === "local" ? l : i;
  const out: Sheet = { ...base };
  out.cards = itemListMerge(arr<Card>(l.cards), arr<Card>(i.cards), g.cards, dir, (a, b) => mergeCard(a, b, g, dir));
  out.notes = itemListMerge(arr<SheetNote>(l.notes), arr<SheetNote>(i.notes), g.notes, dir);
  if (l.touched || i.touched) out.touched = true;
  setOrDelete(out, "planSeeded", maxSeed(l.planSeeded, i.planSeeded));
  setOrDelete(out, "movesSeeded", maxSeed(l.movesSeeded, i.movesSeeded));
  const lc = typeof l.createdAt === "string" ? l.createdAt : undefined;
  const ic = typeof i.createdAt === "string" ? i.createdAt : undefined;
  setOrDelete(out, "createdAt", lc && ic ? (lc < ic ? lc : ic) : (lc ?? ic));
  setOrDelete(out, "updatedAt", lu || iu ? (lu > iu ? lu : iu) : undefined);
  return out;
}

function filterSheet(s: Sheet, g: SheetGraves): Sheet {
  const out: Sheet = { ...s };
  if (Array.isArray(s.cards)) out.cards = s.cards.filter((c) => isItem(c) && survives(c, g.cards));
  if (Array.isArray(s.notes)) out.notes = s.notes.filter((n) => isItem(n) && survives(n, g.notes));
  return out;
}

/** A line id belongs to one card: the one whose copy is newest (ties: the greater card id). */
function applyLineRule(s: Sheet, g: SheetGraves): Sheet {
  if (!Array.isArray(s.cards)) return s;
  const owner = new Map<string, { card: string; u: string }>();
  for (const c of s.cards) {
    for (const ln of arr<Stamped>(c.lines)) {
      if (!isItem(ln)) continue;
      const u = text(ln.u);
      const have = owner.get(ln.id);
      if (!have || u > have.u || (u === have.u && c.id > have.card)) owner.set(ln.id, { card: c.id, u });
    }
  }
  const srcIds = new Set<string>();
  const cards = s.cards.map((c) => {
    const out: Card = { ...c };
    if (Array.isArray(c.lines)) {
      const kept = new Set<string>();
      out.lines = c.lines.filter((ln) => {
        if (!isItem(ln) || owner.get(ln.id)?.card !== c.id || kept.has(ln.id) || !survives(ln, g.lines)) return false;
        kept.add(ln.id);
        return true;
      });
    }
    if (Array.isArray(c.summaryItems)) {
      out.summaryItems = c.summaryItems.filter((x) => isItem(x) && survives(x, g.items));
      for (const x of out.summaryItems) if (typeof x.srcId === "string") srcIds.add(x.srcId);
    }
    return out;
  });
  for (const c of cards) {
    if (!Array.isArray(c.adoptedSummaries)) continue;
    const kept = c.adoptedSummaries.filter((a) => !srcIds.has(a?.id));
    if (kept.length === c.adoptedSummaries.length) continue;
    if (kept.length) c.adoptedSummaries = kept;
    else delete c.adoptedSummaries;
  }
  return { ...s, cards };
}

function isBlankSheet(s: Sheet): boolean {
  if (sheetHasContent(s)) return false;
  return !arr<Card>(s.cards).some((c) => arr<{ moveRef?: unknown }>(c?.lines).some((l) => l?.moveRef != null));
}

function dropDuplicateSheets(sheets: Sheet[]): Sheet[] {
  const groups = new Map<string, Sheet[]>();
  for (const s of sheets) {
    const k = String(s.gameId) + "\u0000" + String(s.characterId);
    const g = groups.get(k);
    if (g) g.push(s);
    else groups.set(k, [s]);
  }
  const keep = new Set<Sheet>();
  for (const g of groups.values()) {
    if (g.length === 1) {
      keep.add(g[0]);
      continue;
    }
    const full = g.filter((s) => !isBlankSheet(s));
    for (const s of full.length ? full : [g[0]]) keep.add(s);
  }
  return sheets.filter((s) => keep.has(s));
}

export function mergeSheets(local: Sheet[], incoming: Sheet[], g: SheetGraves, dir: Direction): Sheet[] {
  const localById = new Map<string, Sheet>();
  for (const s of local) if (isItem(s) && !localById.has(s.id)) localById.set(s.id, s);
  const out: Sheet[] = [];
  const seen = new Set<string>();
  for (const s of incoming) {
    if (!isItem(s) || seen.has(s.id)) continue;
    seen.add(s.id);
    const l = localById.get(s.id);
    out.push(l ? mergeSheet(l, s, g, dir) : filterSheet(s, g));
  }
  for (const s of local) {
    if (!isItem(s) || seen.has(s.id)) continue;
    seen.add(s.id);
    out.push(filterSheet(s, g));
  }
  return dropDuplicateSheets(out.map((s) => applyLineRule(s, g)));
}

// ---------------------------------------------------------------- settings

export function mergeSettings(local: AppSettings, incoming: AppSettings, dir: Direction): AppSettings {
  const lu = text(local.settingsUpdatedAt);
  const iu = text(incoming.settingsUpdatedAt);
  const incomingWins = iu > lu || (iu === lu && dir !== "local");
  const [win, lose] = incomingWins ? [incoming, local] : [local, incoming];
  const out: AppSettings = withoutDeviceLocal({ ...lose, ...win });
  const recent = foldRecentOpponents(local, incoming);
  const hadRecent = [local, incoming].some((x) => "recentOpponents" in x || "recentOpponentsAt" in x);
  if (hadRecent || recent.recentOpponents.length) Object.assign(out, recent);
  for (const [k, v] of Object.entries(local)) if (isDeviceLocalField(k)) out[k] = v;
  return out;
}

// ---------------------------------------------------------------- keyed records

export function mergeMoveNotes(
  local: Record<string, MoveNote[]>,
  incoming: Record<string, MoveNote[]>,
  graves: Graves,
  dir: Direction,
): Record<string, MoveNote[]> {
  const out: Record<string, MoveNote[]> = {};
  const keys = [...new Set([...Object.keys(local), ...Object.keys(incoming)])];
  for (const key of keys) {
    const l = arr<MoveNote>(local[key]).filter(isItem);
    const inc = arr<MoveNote>(incoming[key]).filter(isItem);
    const localById = new Map(l.map((n) => [n.id, n]));
    const list: MoveNote[] = [];
    const seen = new Set<string>();
    for (const n of inc) {
      if (seen.has(n.id)) continue;
      seen.add(n.id);
      const ln = localById.get(n.id);
      if (!ln) list.push(n);
      else {
        const a = text(ln.u);
        const b = text(n.u);
        list.push(a > b || (a === b && dir === "local") ? ln : n);
      }
    }
    for (const n of l) {
      if (seen.has(n.id)) continue;
      seen.add(n.id);
      list.push(n);
    }
    const kept = list.filter((n) => !graves.has(n.id));
    if (kept.length) out[key] = kept;
  }
  return out;
}

export function mergeMoveSteps(
  local: Record<string, JsonObject>,
  incoming: Record<string, JsonObject>,
  graves: Graves,
  dir: Direction,
): Record<string, JsonObject> {
  const out: Record<string, JsonObject> = {};
  for (const key of new Set([...Object.keys(local), ...Object.keys(incoming)])) {
    const l = isPlainObject(local[key]) ? local[key] : undefined;
    const i = isPlainObject(incoming[key]) ? incoming[key] : undefined;
    // A value set again after its deletion is stamped later than the tombstone and must not be lost.
    const alive = (r: JsonObject | undefined) => r && survives({ id: key, u: text(r.u) || undefined }, graves);
    const la = alive(l) ? l : undefined;
    const ia = alive(i) ? i : undefined;
    if (la && ia) out[key] = pick(la as { u?: string }, ia as { u?: string }, dir) as JsonObject;
    else if (la || ia) out[key] = (la ?? ia)!;
  }
  return out;
}

/** Marks keep the first time a key was marked; a mark dated after its tombstone was set again and stays. */
export function mergeMarks(local: Record<string, unknown>, incoming: Record<string, unknown>, graves: Graves): Record<string, string> {
  const out: Record<string, string> = {};
  for (const key of new Set([...Object.keys(local), ...Object.keys(incoming)])) {
    const alive = [local[key], incoming[key]].filter(
      (v): v is string => typeof v === "string" && survives({ id: key, u: v }, graves),
    );
    if (alive.length) out[key] = alive.sort()[0];
  }
  return out;
}

export function mergeNoticeReads(local: Record<string, unknown>, incoming: Record<string, unknown>): Record<string, string> {
  const cutoff = nowMs() - NOTICE_READ_WINDOW_MS;
  const out: Record<string, string> = {};
  for (const key of new Set([...Object.keys(local), ...Object.keys(incoming)])) {
    const vals = [local[key], incoming[key]].filter((v): v is string => {
      if (typeof v !== "string") return false;
      const t = Date.parse(v);
      return !Number.isNaN(t) && t >= cutoff;
    });
    if (vals.length) out[key] = vals.sort()[0];
  }
  return out;
}

export function mergeOpponents(local: Opponents, incoming: Opponents): Opponents {
  const out: Opponents = { ...local };
  for (const [key, inc] of Object.entries(incoming)) {
    if (!isPlainObject(inc) || !Array.isArray(inc.names)) continue;
    const loc = out[key];
    if (!isPlainObject(loc)) {
      out[key] = inc;
      continue;
    }
    const r: OpponentRecord = { ...loc };
    let names = arr<{ name: string; seen: string; source: string }>(loc.names);
    for (const n of inc.names) if (isPlainObject(n)) names = foldName(names, n);
    r.names = names;
    const steam = [...new Set([...arr<string>(loc.steamIdReads), ...arr<string>(inc.steamIdReads)])].sort();
    if (steam.length) r.steamIdReads = steam;
    else delete r.steamIdReads;
    const lu = text(loc.updatedAt);
    const iu = text(inc.updatedAt);
    if (loc.mergedInto && inc.mergedInto && loc.mergedInto !== inc.mergedInto) {
      r.mergedInto =
        lu > iu ? loc.mergedInto : iu > lu ? inc.mergedInto : [loc.mergedInto, inc.mergedInto].sort()[0];
    } else {
      const m = loc.mergedInto ?? inc.mergedInto;
      if (m) r.mergedInto = m;
    }
    if (lu || iu) r.updatedAt = lu > iu ? lu : iu;
    const lm = text(loc.memoAt);
    const im = text(inc.memoAt);
    const memoAt = lm > im ? lm : im;
    if (r.mergedInto) {
      const merged = withMemo(r, unionMemos(memoOf(loc), memoOf(inc)));
      if (memoAt) merged.memoAt = memoAt;
      out[key] = merged;
    } else {
      const src = im > lm ? inc : loc;
      for (const f of ["lines", "charLines", "memo", "charMemos", "memoAt"]) setOrDelete(r, f, src[f]);
      out[key] = r;
    }
  }
  return normalizeMergedOpponents(out).result;
}

export function mergeAdopted(local: AdoptedNotes, incoming: AdoptedNotes, graves: Graves, dir: Direction): AdoptedNotes {
  const out: AdoptedNotes = {};
  for (const key of new Set([...Object.keys(local), ...Object.keys(incoming)])) {
    const list = identityMerge(arr<AdoptedNote>(local[key]), arr<AdoptedNote>(incoming[key]), dir).filter((n) =>
      survives(n as { id: string; u?: string }, graves),
    );
    if (list.length) out[key] = list;
  }
  return out;
}

const dateOf = (r: JsonObject) => text(r.updatedAt) || text(r.createdAt);

/** Dated records with ids: per id the later edit (ties: the incoming copy), less the deleted ones. */
export function mergeDatedList(local: readonly JsonObject[], incoming: unknown, graves: Graves): JsonObject[] {
  const byId = new Map<string, JsonObject>();
  for (const r of local) if (isItem(r) && !byId.has(r.id)) byId.set(r.id, r);
  for (const r of arr<JsonObject>(incoming)) {
    if (!isItem(r)) continue;
    const have = byId.get(r.id);
    if (!have || dateOf(r) >= dateOf(have)) byId.set(r.id, r);
  }
  return [...byId.values()].filter((r) => !graves.has(r.id as string));
}

const checkKey = (c: { itemId?: unknown; date?: unknown }) => String(c.itemId) + "\u0000" + String(c.date);

export function mergeChecks(
  local: readonly JsonObject[],
  localTombs: readonly CheckTombstone[],
  incoming: unknown,
  incomingTombs: unknown,
): { records: JsonObject[]; tombs: CheckTombstone[] } {
  const by = new Map<string, CheckTombstone>();
  for (const t of [...localTombs, ...arr<CheckTombstone>(incomingTombs)]) {
    if (!isPlainObject(t) || typeof t.itemId !== "string" || typeof t.date !== "string" || typeof t.at !== "string") continue;
    const k = checkKey(t);
    const have = by.get(k);
    if (!have || t.at > have.at) by.set(k, { itemId: t.itemId, date: t.date, at: t.at });
  }
  const tombsOut = pruneTombstones([...by.values()]);
  const graves = new Map(tombsOut.map((t) => [checkKey(t), t.at]));
  const recs = new Map<string, JsonObject>();
  const ok = (r: unknown): r is JsonObject => isPlainObject(r) && typeof r.itemId === "string" && typeof r.date === "string";
  for (const r of local) if (ok(r) && !recs.has(checkKey(r))) recs.set(checkKey(r), r);
  for (const r of arr<JsonObject>(incoming)) {
    if (!ok(r)) continue;
    const have = recs.get(checkKey(r));
    if (!have || text(r.updatedAt) >= text(have.updatedAt)) recs.set(checkKey(r), r);
  }
  const records = [...recs.values()].filter((r) => {
    const at = graves.get(checkKey(r));
    return at === undefined || !(at > text(r.updatedAt));
  });
  return { records, tombs: tombsOut };
}

