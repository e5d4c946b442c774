// The store's React hooks: components read settings and the sheet list through these, so every
// reader re-renders on the same changes.
import { useSyncExternalStore } from "react";
import { readSettings, sheetRevision, storeReadText, subscribeStore, type AppSettings } from "./localStore";
import { noticeCount } from "./changeNotification";
import type { RecordKind } from "./recordKinds";
import { ensureStoreReady } from "./repair";
import { sharedSheetList, type Card, type Sheet } from "./sheets";

/** The settings, re-read on every store change. */
export function useSettings(): AppSettings {
  return useSyncExternalStore(subscribeStore, readSettings, readSettings);
}

// What the sheet readers get is shared between reads: a list whose content is unchanged is the same
// array, and in a list read again each sheet, card, line, summary item and note whose content is
// unchanged is the object of the earlier read, so memoized views of them skip the render. Readers
// never change these objects (the sheet operations build new ones; those read from the store's shared
// list are frozen). An object that is the earlier one is unchanged; others are compared by JSON.

let sheetsCache: { revision: number; rev: string | null; sheets: Sheet[] } | null = null;

/** The JSON of an object the cache has handed out or compared, kept with it. */
const contentOf = new WeakMap<object, string>();

function textOf(item: object): string {
  let text = contentOf.get(item);
  if (text === undefined) contentOf.set(item, (text = JSON.stringify(item)));
  return text;
}

type WithId = { id: string };
const hasId = (x: unknown): x is WithId => typeof x === "object" && x !== null && typeof (x as WithId).id === "string";

/**
 * `next` with each item whose content equals the earlier item of its id replaced by that item, and
 * each changed item by what `inside` makes of it (a copy sharing its unchanged parts). Answers
 * `prev` itself when every item is the earlier one in the same place.
 */
function shareItems<T>(prev: unknown, next: readonly T[], inside?: (was: T & WithId, now: T & WithId) => T): T[] {
  if (!Array.isArray(prev) || !Array.isArray(next)) return next as T[];
  const byId = new Map<string, T & WithId>();
  for (const p of prev) if (hasId(p)) byId.set(p.id, p as T & WithId);
  let same = prev.length === next.length;
  const out = next.map((item, i) => {
    let kept: T = item;
    if (hasId(item)) {
      const was = byId.get(item.id);
      if (was === item) kept = was;
      else if (was && inside) kept = inside(was, item as T & WithId);
      else if (was && textOf(was) === textOf(item)) kept = was;
    }
    if (kept !== prev[i]) same = false;
    return kept;
  });
  return same ? (prev as T[]) : out;
}

/** `was` when `now` has the same fields: those in `kids` the same objects, the others of equal JSON. */
function keepIfSame<T extends object>(was: T, now: T, kids: readonly string[]): T {
  const a = was as Record<string, unknown>;
  const b = now as Record<string, unknown>;
  const keys = Object.keys(b);
  if (keys.length !== Object.keys(a).length) return now;
  for (const k of keys) {
    const x = a[k];
    const y = b[k];
    if (x === y) continue;
    if (!Object.hasOwn(a, k) || kids.includes(k)) return now;
    if (typeof x !== "object" || typeof y !== "object" || x === null || y === null) return now;
    if (JSON.stringify(x) !== JSON.stringify(y)) return now;
  }
  return was;
}

const CARD_KIDS = ["lines", "summaryItems"];
const SHEET_KIDS = ["cards", "notes"];

function shareCard(was: Card, now: Card): Card {
  const out: Card = { ...now };
  if (Array.isArray(now.lines)) out.lines = shareItems(was.lines, now.lines);
  if (Array.isArray(now.summaryItems)) out.summaryItems = shareItems(was.summaryItems, now.summaryItems);
  return keepIfSame(was, out, CARD_KIDS);
}

function shareSheet(was: Sheet, now: Sheet): Sheet {
  const out: Sheet = { ...now };
  if (Array.isArray(now.cards)) out.cards = shareItems(was.cards, now.cards, shareCard);
  if (Array.isArray(now.notes)) out.notes = shareItems(was.notes, now.notes);
  return keepIfSame(was, out, SHEET_KIDS);
}

/**
 * The stored sheets: read again when the sheet list's revision moves, shared with the last read where
 * unchanged. The store's repairs run before each fresh read, so a sheet page opened first (before any
 * visit to the character list) sees the seeded game, the merged characters and the renamed cards.
 */
export function storedSheets(): Sheet[] {
  if (sheetsCache && sheetsCache.revision === sheetRevision()) return sheetsCache.sheets;
  ensureStoreReady();
  // the repairs may have written the sheets: their revision is the one this read belongs to
  const revision = sheetRevision();
  const { text, sheets: fresh } = sharedSheetList();
  if (sheetsCache && sheetsCache.rev === text) {
    sheetsCache.revision = revision;
    return sheetsCache.sheets;
  }
  const sheets = sheetsCache ? shareItems(sheetsCache.sheets, fresh, shareSheet) : fresh.slice();
  sheetsCache = { revision, rev: text, sheets };
  return sheets;
}

export function useStoredSheets(): Sheet[] {
  return useSyncExternalStore(subscribeStore, storedSheets, storedSheets);
}

// ---------------------------------------------------------------- views of record kinds

type Values<K extends readonly RecordKind<unknown>[]> = { [I in keyof K]: K[I] extends RecordKind<infer T> ? T : never };

interface View {
  rev: number;
  texts: Array<string | null>;
  extra: string;
  value: unknown;
}

// One view per select function: it is made again only when the stored text of one of its kinds (or
// its extra key) changed. The texts are compared one by one, as they are: joined into one key, a look-up
// after each store change would copy a year of check-offs into a new string.
const views = new WeakMap<object, View>();

function view<const K extends readonly RecordKind<unknown>[], R>(
  kinds: K,
  select: (...values: Values<K>) => R,
  extra: (() => string) | undefined,
  sinceNotice: boolean,
): R {
  const storeRev = noticeCount();
  const key = extra ? extra() : "";
  const view = views.get(select);
  if (sinceNotice && view && view.rev === storeRev && view.extra === key) return view.value as R;
  const texts = kinds.map((k) => storeReadText(k.key));
  if (view && view.extra === key && texts.every((t, i) => t === view.texts[i])) {
    view.rev = storeRev;
    return view.value as R;
  }
  // Safe: the tuple of values is built from `kinds` in order, which is what `Values<K>` names.
  const value = select(...(kinds.map((k) => k.read()) as Values<K>));
  views.set(select, { rev: storeRev, texts, extra: key, value });
  return value;
}

/**
 * `select` of the kinds' stored values, made again only when one of their stored texts changed (or
 * what `extra` answers, such as today's date): the same value in between, so memoized readers skip
 * the render. `select` is a function of the module (the view is kept per function).
 */
export function readStored<const K extends readonly RecordKind<unknown>[], R>(kinds: K, select: (...values: Values<K>) => R, extra?: () => string): R {
  return view(kinds, select, extra, false);
}

/**
 * `readStored` as a hook: the component renders again when the view changes. Between two store
 * notifications it answers the view it has without reading the stored texts again (a write is seen
 * once its notification has run, as every store reader sees it).
 */
export function useStored<const K extends readonly RecordKind<unknown>[], R>(kinds: K, select: (...values: Values<K>) => R, extra?: () => string): R {
  const read = () => view(kinds, select, extra, true);
  return useSyncExternalStore(subscribeStore, read, read);
}
