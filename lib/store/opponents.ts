// Per-opponent records: the names seen for a player, merges of one key into another, and memo lines.

import { K } from "./keys";
import {
  isPlainObject,
  notifyStore,
  nowStamp,
  readObject,
  writeGuardActive,
  writeJson,
} from "./localStore";

export interface OpponentName {
  name: string;
  seen: string;
  source: string;
}

export interface MemoLine {
  id: string;
  text: string;
  refs?: unknown[];
  [field: string]: unknown;
}

export interface OpponentRecord {
  names?: OpponentName[];
  mergedInto?: string;
  steamIdReads?: string[];
  lines?: MemoLine[];
  charLines?: Record<string, MemoLine[]>;
  memo?: string;
  charMemos?: Record<string, string>;
  memoAt?: string;
  updatedAt?: string;
  [field: string]: unknown;
}

export type Opponents = Record<string, OpponentRecord>;

export interface Memo {
  common: MemoLine[];
  byChar: Record<string, MemoLine[]>;
}

export function opponents(): Opponents {
  return readObject<Opponents>(K.opponents);
}

export function isOpponentKey(key: string): boolean {
  if (typeof key !== "string") return false;
  if (key.startsWith("name:") || key.startsWith("read:")) return true;
  if (key.startsWith("steam:")) return /^7656119\d{10}$/.test(key.slice(6));
  if (key.startsWith("tid:")) return /^[A-Za-z0-9]{12}$/.test(key.slice(4));
  return false;
}

export function opponentDisplayName(rec: OpponentRecord | undefined): string | undefined {
  const names = Array.isArray(rec?.names) ? rec!.names : [];
  const newest = (list: OpponentName[]) =>
    list.reduce<OpponentName | undefined>((best, n) => (!best || (n.seen ?? "") > (best.seen ?? "") ? n : best), undefined);
  return (newest(names.filter((n) => n.source === "wavu")) ?? newest(names))?.name;
}

/** Adds a name, or refreshes the entry with the same name and source when this sighting is later. */
export function foldName(names: OpponentName[], add: OpponentName): OpponentName[] {
  const i = names.findIndex((n) => n.name === add.name && n.source === add.source);
  if (i < 0) return [...names, add];
  if ((add.seen ?? "") > (names[i].seen ?? "")) {
    const next = names.slice();
    next[i] = add;
    return next;
  }
  return names;
}

function legacyLines(text: unknown, scope: string): MemoLine[] {
  if (typeof text !== "string") return [];
  return text
    .split("\n")
    .filter((l) => l.trim() !== "")
    .map((l, i) => ({ id: `legacy-${scope}-${i}`, text: l }));
}

/** A record's memo as lines; older records keep it as texts. */
export function memoOf(rec: OpponentRecord | undefined): Memo {
  if (!rec) return { common: [], byChar: {} };
  if (Array.isArray(rec.lines) || isPlainObject(rec.charLines)) {
    const byChar: Record<string, MemoLine[]> = {};
    for (const [c, l] of Object.entries(rec.charLines ?? {})) if (Array.isArray(l)) byChar[c] = l;
    return { common: Array.isArray(rec.lines) ? rec.lines : [], byChar };
  }
  const byChar: Record<string, MemoLine[]> = {};
  for (const [c, t] of Object.entries(isPlainObject(rec.charMemos) ? rec.charMemos : {})) {
    const l = legacyLines(t, c);
    if (l.length) byChar[c] = l;
  }
  return { common: legacyLines(rec.memo, "common"), byChar };
}

const memoHasLines = (m: Memo) => m.common.length > 0 || Object.values(m.byChar).some((l) => l.length > 0);

/** First the lines of `a`, then those of `b` whose trimmed text is new. */
export function unionLines(a: MemoLine[], b: MemoLine[]): MemoLine[] {
  const seen = new Set(a.map((l) => String(l.text ?? "").trim()));
  const out = a.slice();
  for (const l of b) {
    const t = String(l.text ?? "").trim();
    if (seen.has(t)) continue;
    seen.add(t);
    out.push(l);
  }
  return out;
}

export function unionMemos(a: Memo, b: Memo): Memo {
  const byChar: Record<string, MemoLine[]> = {};
  for (const c of new Set([...Object.keys(a.byChar), ...Object.keys(b.byChar)])) {
    const l = unionLines(a.byChar[c] ?? [], b.byChar[c] ?? []);
    if (l.length) byChar[c] = l;
  }
  return { common: unionLines(a.common, b.common), byChar };
}

/** Writes a memo into a record: lines replace the legacy texts. */
export function withMemo(rec: OpponentRecord, memo: Memo): OpponentRecord {
  const out: OpponentRecord = { ...rec };
  delete out.memo;
  delete out.charMemos;
  if (memo.common.length) out.lines = memo.common;
  else delete out.lines;
  const byChar: Record<string, MemoLine[]> = {};
  for (const [c, l] of Object.entries(memo.byChar)) if (l.length) byChar[c] = l;
  if (Object.keys(byChar).length) out.charLines = byChar;
  else delete out.charLines;
  return out;
}

function sortedUnion(...lists: Array<readonly string[] | undefined>): string[] | undefined {
  const s = new Set<string>();
  for (const l of lists) for (const x of l ?? []) if (typeof x === "string") s.add(x);
  return s.size ? [...s].sort() : undefined;
}

function setSteam(rec: OpponentRecord, ids: string[] | undefined): void {
  if (ids) rec.steamIdReads = ids;
  else delete rec.steamIdReads;
}

// ---------------------------------------------------------------- writers

export function recordOpponentNames(reads: ReadonlyArray<{ oppId?: string; name?: string; seen: string; source: string }>): void {
  const all = { ...opponents() };
  let changed = false;
  const now = nowStamp();
  const sorted = reads.slice().sort((a, b) => ((a.seen ?? "") < (b.seen ?? "") ? -1 : (a.seen ?? "") > (b.seen ?? "") ? 1 : 0));
  for (const r of sorted) {
    if (!r.oppId || !r.name) continue;
    const rec = all[r.oppId];
    const names = Array.isArray(rec?.names) ? rec!.names : [];
    if (rec && opponentDisplayName(rec) === r.name && names.some((n) => n.name === r.name && n.source === r.source)) continue;
    const base: OpponentRecord = rec ? { ...rec } : { names: [], updatedAt: r.seen };
    base.names = foldName(names, { name: r.name, seen: r.seen, source: r.source });
    base.updatedAt = now;
    all[r.oppId] = base;
    changed = true;
  }
  if (changed) writeJson(K.opponents, all);
}

const dropBlank = (l: MemoLine[]) => l.filter((x) => typeof x?.text === "string" && x.text.trim() !== "");

export function saveOpponentMemo(key: string, common: MemoLine[], byChar: Record<string, MemoLine[]>): void {
  if (writeGuardActive() || !key) return;
  const all = opponents();
  const rec = all[key];
  const target = rec?.mergedInto ? all[rec.mergedInto] : undefined;
  if (rec?.mergedInto && target && !target.mergedInto) {
    const into = memoOf(target);
    const edited: Memo = { common, byChar };
    const editedIds = new Set([...common, ...Object.values(byChar).flat()].map((l) => l.id));
    const known = new Set([...into.common, ...Object.values(into.byChar).flat()].map((l) => l.id));
    const rebuild = (tLines: MemoLine[], eLines: MemoLine[]) => {
      const eById = new Map(eLines.map((l) => [l.id, l]));
      const out: MemoLine[] = [];
      for (const l of tLines) {
        if (!editedIds.has(l.id)) out.push(l);
        else if (eById.has(l.id)) out.push(eById.get(l.id)!);
      }
      for (const l of eLines) {
        if (out.some((x) => x.id === l.id)) continue;
        const t = String(l.text ?? "").trim();
        if (known.has(l.id) || !out.some((x) => String(x.text ?? "").trim() === t)) out.push(l);
      }
      return out;
    };
    const chars = new Set([...Object.keys(into.byChar), ...Object.keys(edited.byChar)]);
    const nextByChar: Record<string, MemoLine[]> = {};
    for (const c of chars) nextByChar[c] = rebuild(into.byChar[c] ?? [], edited.byChar[c] ?? []);
    saveOpponentMemo(rec.mergedInto, rebuild(into.common, edited.common), nextByChar);
    return;
  }
  const now = nowStamp();
  const cleaned: Memo = { common: dropBlank(common), byChar: {} };
  for (const [c, l] of Object.entries(byChar)) {
    const d = dropBlank(l);
    if (d.length) cleaned.byChar[c] = d;
  }
  const next = withMemo(rec ?? { names: [] }, cleaned);
  next.memoAt = now;
  next.updatedAt = now;
  writeJson(K.opponents, { ...all, [key]: next });
}

export function appendOpponentMemo(key: string, add: { common?: MemoLine[]; char?: MemoLine[] }, charKey?: string): void {
  const memo = memoOf(opponents()[key]);
  const common = memo.common.slice();
  const byChar: Record<string, MemoLine[]> = { ...memo.byChar };
  const texts = (l: MemoLine[]) => new Set(l.map((x) => String(x.text ?? "").trim()));
  let changed = false;
  const push = (into: MemoLine[], l: MemoLine) => {
    const t = String(l?.text ?? "").trim();
    if (!t || texts(into).has(t)) return;
    into.push(l);
    changed = true;
  };
  for (const l of add.common ?? []) push(common, l);
  if (charKey) {
    const list = (byChar[charKey] ?? []).slice();
    for (const l of add.char ?? []) push(list, l);
    if (list.length) byChar[charKey] = list;
  } else {
    for (const l of add.char ?? []) push(common, l);
  }
  if (changed) saveOpponentMemo(key, common, byChar);
}

export function recordSteamIdRead(key: string, steamId: string): void {
  const all = opponents();
  const rec: OpponentRecord = { ...(all[key] ?? { names: [] }) };
  const have = rec.steamIdReads ?? [];
  if (have.includes(steamId)) return;
  rec.steamIdReads = sortedUnion(have, [steamId]);
  rec.updatedAt = nowStamp();
  writeJson(K.opponents, { ...all, [key]: rec });
}

function nameFromKey(key: string): string | undefined {
  return key.startsWith("name:") ? key.slice(5) : undefined;
}

export function mergeOpponent(from: string, to: string): void {
  if (!isOpponentKey(from) || !to || from === to) return;
  const all = { ...opponents() };
  const now = nowStamp();
  let src = all[from];
  if (!src) {
    const name = nameFromKey(from);
    if (name === undefined) return;
    src = { names: [{ name, seen: now, source: "ocr" }] };
  }
  // A target that is itself merged would make a chain or a loop, and the loop would drop memo lines.
  if (src.mergedInto || all[to]?.mergedInto) return;
  const target: OpponentRecord = { ...(all[to] ?? { names: [], updatedAt: now }) };
  let names = Array.isArray(target.names) ? target.names : [];
  for (const n of src.names ?? []) names = foldName(names, { ...n, source: "ocr" });
  target.names = names;
  setSteam(target, sortedUnion(target.steamIdReads, src.steamIdReads, from.startsWith("steam:") ? [from.slice(6)] : []));
  all[to] = target;
  all[from] = { names: src.names ?? [], mergedInto: to, updatedAt: now };
  writeJson(K.opponents, all);
  const srcMemo = memoOf(src);
  if (memoHasLines(srcMemo)) {
    const u = unionMemos(memoOf(target), srcMemo);
    saveOpponentMemo(to, u.common, u.byChar);
  }
}

/**
 * Pushes the names, Steam ids and memo lines of every merged record into its target and reduces the
 * merged record to its forwarding form. Answers the keys of targets that received memo lines.
 */
export function normalizeMergedOpponents(all: Opponents): { result: Opponents; received: Set<string> } {
  const result: Opponents = { ...all };
  const received = new Set<string>();
  for (const key of Object.keys(result)) {
    const rec = result[key];
    if (!rec?.mergedInto) continue;
    const to = rec.mergedInto;
    const target: OpponentRecord = { ...(result[to] ?? { names: [], updatedAt: rec.updatedAt }) };
    let names = Array.isArray(target.names) ? target.names : [];
    for (const n of rec.names ?? []) names = foldName(names, { ...n, source: "ocr" });
    target.names = names;
    setSteam(target, sortedUnion(target.steamIdReads, rec.steamIdReads, key.startsWith("steam:") ? [key.slice(6)] : []));
    const memo = memoOf(rec);
    if (memoHasLines(memo)) {
      const merged = withMemo(target, unionMemos(memoOf(target), memo));
      Object.assign(target, merged);
      if (!merged.lines) delete target.lines;
      if (!merged.charLines) delete target.charLines;
      delete target.memo;
      delete target.charMemos;
      const at = [target.memoAt ?? "", rec.memoAt ?? ""].sort()[1];
      if (at) target.memoAt = at;
      received.add(to);
    }
    result[to] = target;
    result[key] = { names: rec.names ?? [], mergedInto: to, updatedAt: rec.updatedAt };
  }
  return { result, received };
}

export function repairMergedOpponents(): void {
  const all = opponents();
  const stale = Object.values(all).some((r) => r?.mergedInto && memoHasLines(memoOf(r)));
  if (!stale) return;
  const { result, received } = normalizeMergedOpponents(all);
  const now = nowStamp();
  for (const key of received) result[key] = { ...result[key], memoAt: now, updatedAt: now };
  writeJson(K.opponents, result);
  notifyStore();
}
