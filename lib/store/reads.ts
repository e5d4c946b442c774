// Reads of the store: the stored text, and the JSON lists and objects parsed from it (the often-read
// keys cached until they are written).

import { env } from "./environment";
import { CACHED_KEYS, K } from "./keys";
import type { JsonObject } from "./storeTypes";

const cache = new Map<string, unknown>();

/** The stored text, or null. Values in the old "LZ1:" compressed form read as missing. */
export function storeReadText(key: string): string | null {
  const s = env.storage;
  if (!s) return null;
  let text: string | null;
  try {
    text = s.getItem(key);
  } catch {
    return null;
  }
  if (text !== null && text.startsWith("LZ1:")) return null;
  return text;
}

function parseOr<T>(text: string | null, ok: (v: unknown) => boolean, empty: () => T): T {
  if (!text) return empty();
  try {
    const v = JSON.parse(text);
    return ok(v) ? (v as T) : empty();
  } catch {
    return empty();
  }
}

const isArray = (v: unknown) => Array.isArray(v);
export const isPlainObject = (v: unknown): v is JsonObject =>
  typeof v === "object" && v !== null && !Array.isArray(v);

/** The JSON array at the key; anything else reads as an empty array. */
export function readList<T = unknown>(key: string): T[] {
  const hit = cache.get(key);
  if (Array.isArray(hit)) return hit as T[];
  const v = parseOr<T[]>(storeReadText(key), isArray, () => []);
  if (CACHED_KEYS.has(key) && env.storage) cache.set(key, v);
  return v;
}

type SharedParse = { text: string | null; list: readonly unknown[] };

/** The JSON array at the key with its stored text, from `parses` while the text is the one it was parsed from. */
function parseOnce(parses: Map<string, SharedParse>, key: string, freeze: (list: unknown[]) => readonly unknown[]): SharedParse {
  const text = storeReadText(key);
  const last = parses.get(key);
  if (last && last.text === text) return last;
  const next = { text, list: freeze(parseOr<unknown[]>(text, isArray, () => [])) };
  parses.set(key, next);
  return next;
}

const sharedParses = new Map<string, SharedParse>();

/**
 * The JSON array at the key, parsed again only when the stored text differs from the last read:
 * a large list (the match records) is read on every store change, and parsing it is the cost.
 * The array is shared and frozen: copy before changing.
 */
export function readSharedList<T = unknown>(key: string): readonly T[] {
  return parseOnce(sharedParses, key, Object.freeze).list as readonly T[];
}

// Values frozen here: each is exactly what parsing its own JSON would give, and nobody changes it, so
// readers may keep it and compare by identity.
const frozenJson = new WeakSet<object>();

function freezeParsed<T>(v: T): T {
  if (typeof v !== "object" || v === null || frozenJson.has(v)) return v;
  for (const k of Object.keys(v)) freezeParsed((v as Record<string, unknown>)[k]);
  frozenJson.add(v);
  return Object.freeze(v);
}

/** Marks a value that JSON can not give back as it is (a Date, a class instance). */
const NOT_JSON = Symbol("not JSON");

function copyAsJson(v: unknown): unknown {
  if (typeof v === "number") return Number.isFinite(v) ? (v === 0 ? 0 : v) : null;
  if (typeof v !== "object" || v === null) return v;
  if (frozenJson.has(v)) return v;
  const proto = Object.getPrototypeOf(v);
  if (Array.isArray(v)) {
    const out = v.map((x) => (x === undefined || typeof x === "function" || typeof x === "symbol" ? null : copyAsJson(x)));
    if (out.includes(NOT_JSON)) return NOT_JSON;
    frozenJson.add(out);
    return Object.freeze(out);
  }
  if ((proto !== Object.prototype && proto !== null) || typeof (v as { toJSON?: unknown }).toJSON === "function") return NOT_JSON;
  const out: Record<string, unknown> = {};
  for (const [k, x] of Object.entries(v)) {
    if (x === undefined || typeof x === "function" || typeof x === "symbol") continue;
    const c = copyAsJson(x);
    if (c === NOT_JSON) return NOT_JSON;
    out[k] = c;
  }
  frozenJson.add(out);
  return Object.freeze(out);
}

/**
 * A deeply frozen copy of a list equal to what parsing its JSON gives, sharing every part already
 * frozen that way and copying the rest (so the caller's own objects stay as they are); null for a
 * list JSON would not give back as it is.
 */
export function frozenCopy<T>(list: readonly T[]): readonly T[] | null {
  const out = copyAsJson(list);
  return out === NOT_JSON ? null : (out as readonly T[]);
}

const frozenParses = new Map<string, SharedParse>();

/**
 * The JSON array at the key with its stored text, parsed again only when the text differs from the
 * last read or write through keepFrozenList, and deeply frozen: every reader shares it and none can
 * change it (build new objects instead).
 */
export function readFrozenList<T = unknown>(key: string): { text: string | null; list: readonly T[] } {
  return parseOnce(frozenParses, key, freezeParsed) as { text: string | null; list: readonly T[] };
}

/** Keeps a deeply frozen list as the parse of the text just written under the key. */
export function keepFrozenList(key: string, text: string, list: readonly unknown[]): void {
  frozenParses.set(key, { text, list });
}

/** The JSON object at the key; anything else reads as an empty object. Cached values are shared: copy before changing. */
export function readObject<T extends JsonObject = JsonObject>(key: string): T {
  const hit = cache.get(key);
  if (isPlainObject(hit)) return hit as T;
  const text = key === K.settings ? rawRead(key) : storeReadText(key);
  const v = parseOr<T>(text, isPlainObject, () => ({}) as T);
  if (CACHED_KEYS.has(key) && env.storage) cache.set(key, v);
  return v;
}

function rawRead(key: string): string | null {
  try {
    return env.storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Forgets every parsed value (a merge, an erase, another document's write). */
export function dropReadCache(): void {
  cache.clear();
}

/** Forgets the parsed value of one key (it is being written). */
export function dropCachedRead(key: string): void {
  cache.delete(key);
}

/** Forgets every parsed value and shared parse, as a fresh page load would. */
export function resetReads(): void {
  cache.clear();
  sharedParses.clear();
  frozenParses.clear();
}
