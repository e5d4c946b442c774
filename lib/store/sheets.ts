// Sheets, games and characters, with per-item change stamps so a later merge knows who edited what.

import { K } from "./keys";
import {
  addTombstone,
  addTombstones,
  canonicalJson,
  isPlainObject,
  nowStamp,
  readList,
  readFrozenList,
  readObject,
  readTombstones,
  removeTombstone,
  storeReadText,
  storeWrite,
  stampOf,
  touchedSheets,
  writeFrozenList,
  writeJson,
} from "./localStore";
import { sameCanonicalJson } from "./sameJson";

export interface CardLine {
  id: string;
  cardId?: string;
  order?: number;
  moveRef?: unknown;
  text?: string;
  pinned?: boolean;
  focused?: boolean;
  focusShowCmd?: boolean;
  cmd?: string;
  u?: string;
  [field: string]: unknown;
}

export interface SummaryItem {
  id: string;
  text?: string;
  refs?: unknown[];
  order?: number;
  pinned?: boolean;
  focused?: boolean;
  author?: string;
  srcId?: string;
  u?: string;
  [field: string]: unknown;
}

export interface Card {
  id: string;
  sheetId?: string;
  label?: string;
  tab?: string;
  order?: number;
  lines?: CardLine[];
  summary?: string;
  summaryRefs?: unknown[];
  summaryItems?: SummaryItem[];
  size?: string;
  isAux?: boolean;
  pos?: { x: number; y: number };
  posByCols?: Record<string, { x: number; y: number }>;
  createdAt?: string;
  adoptedSummaries?: Array<{ id: string; [field: string]: unknown }>;
  u?: string;
  [field: string]: unknown;
}

export interface SheetNote {
  id: string;
  text?: string;
  order?: number;
  u?: string;
  [field: string]: unknown;
}

export interface Sheet {
  id: string;
  gameId?: string;
  characterId?: string;
  createdAt?: string;
  updatedAt?: string;
  touched?: boolean;
  noteOpen?: boolean;
  qcOrder?: unknown[];
  focusOrder?: unknown[];
  planSeeded?: number;
  movesSeeded?: number;
  role?: string;
  cards?: Card[];
  notes?: SheetNote[];
  [field: string]: unknown;
}

export interface Game {
  id: string;
  name?: string;
  slug?: string;
  [field: string]: unknown;
}

export interface Character {
  id: string;
  gameId?: string;
  name?: string;
  nameEn?: string;
  [field: string]: unknown;
}

// ---------------------------------------------------------------- content tests

export function sheetHasContent(sheet: Sheet | null | undefined): boolean {
  if (!sheet) return false;
  if (sheet.touched) return true;
  if ((sheet.notes ?? []).some((n) => typeof n?.text === "string" && n.text.trim() !== "")) return true;
  return (sheet.cards ?? []).some((c) => (c?.lines ?? []).some((l) => !!l?.pinned));
}

/** The card's legacy summary text seen as its one summary item. */
export function legacySummaryItem(card: Card): SummaryItem | null {
  if (typeof card.summary !== "string" || card.summary === "") return null;
  const item: SummaryItem = { id: "sum-legacy-" + card.id, text: card.summary, order: 0 };
  if (card.summaryRefs !== undefined) item.refs = card.summaryRefs;
  return item;
}

// ---------------------------------------------------------------- lists

export function listSheets(): Sheet[] {
  return readList<Sheet>(K.sheets).filter(isSheet);
}

const isSheet = (s: unknown): s is Sheet => isPlainObject(s) && typeof (s as Sheet).id === "string";

let frozenSheets: { from: readonly unknown[]; sheets: readonly Sheet[] } | null = null;

/**
 * The stored sheets as one list shared by every reader that changes nothing, with the stored text it
 * was read from: parsed once per write and deeply frozen (an edit builds new objects and writes them
 * with writeSharedSheets). Unchanged sheets, cards and lines stay the same objects across writes.
 */
export function sharedSheetList(): { text: string | null; sheets: readonly Sheet[] } {
  const { text, list } = readFrozenList<Sheet>(K.sheets);
  if (frozenSheets?.from !== list) frozenSheets = { from: list, sheets: Object.freeze(list.filter(isSheet)) };
  return { text, sheets: frozenSheets.sheets };
}

/** writeSheets of a list built from sharedSheetList: its frozen parts are kept, the new ones copied and frozen. */
function writeSharedSheets(list: readonly Sheet[]): void {
  writeFrozenList(K.sheets, list);
}

export function writeSheets(list: Sheet[]): void {
  // writeJson raises the revision and recounts storage use for this key
  writeJson(K.sheets, list);
}

export function listGames(): Game[] {
  return readList<Game>(K.games).filter((g) => isPlainObject(g) && typeof g.id === "string");
}

export function hasGames(): boolean {
  return listGames().length > 0;
}

export function writeGames(list: Game[]): void {
  writeJson(K.games, list);
}

export function listCharacters(): Character[] {
  return readList<Character>(K.characters).filter((c) => isPlainObject(c) && typeof c.id === "string");
}

export function writeCharacters(list: Character[]): void {
  writeJson(K.characters, list);
}

// ---------------------------------------------------------------- stamped save

/** An item's own fields: all but its change stamp. */
const WITHOUT_U: ReadonlySet<string> = new Set(["u"]);

type JsonLike = Record<string, unknown> & { u?: string };

function equalItems(a: JsonLike, b: JsonLike, skip: ReadonlySet<string> = WITHOUT_U): boolean {
  return a === b || sameCanonicalJson(a, b, skip);
}

function storedIsNewer(stored: JsonLike, incoming: JsonLike): boolean {
  return !!stored.u && (!incoming.u || incoming.u < stored.u);
}

function setU<T extends JsonLike>(item: T, u: string | undefined): T {
  const out = { ...item };
  if (u === undefined) delete out.u;
  else out.u = u;
  return out;
}

function tombMap(key: string): Map<string, string> {
  return new Map(readTombstones(key).map((t) => [t.id, t.at]));
}

class Resolver {
  readonly now: string;
  readonly removals = new Map<string, Set<string>>();
  private maps = new Map<string, Map<string, string>>();

  constructor() {
    this.now = nowStamp();
  }

  private graves(key: string): Map<string, string> {
    let m = this.maps.get(key);
    if (!m) this.maps.set(key, (m = tombMap(key)));
    return m;
  }

  /** A new item under a deleted id comes back stamped after its own tombstone. */
  revive<T extends JsonLike & { id: string }>(item: T, tombKey: string): T {
    const at = this.graves(tombKey).get(item.id);
    if (at === undefined) return item;
    let set = this.removals.get(tombKey);
    if (!set) this.removals.set(tombKey, (set = new Set()));
    set.add(item.id);
    const after = stampOf(Date.parse(at) + 1);
    return setU(item, this.now >= after ? this.now : after);
  }

  resolve<T extends JsonLike & { id: string }>(
    incoming: T,
    stored: T | undefined,
    tombKey: string,
    skip?: ReadonlySet<string>,
  ): T {
    if (!stored) return this.revive(incoming, tombKey);
    if (incoming === stored) return stored;
    if (equalItems(incoming, stored, skip)) return setU(incoming, stored.u);
    if (storedIsNewer(stored, incoming)) return stored;
    return setU(incoming, this.now);
  }
}

/** Both absent, or the same items in the same places. */
function sameItems(a: readonly unknown[] | undefined, b: readonly unknown[] | undefined): boolean {
  if (a === undefined || b === undefined) return a === b;
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

function indexById<T extends { id: string }>(items: Iterable<T>): Map<string, T> {
  const m = new Map<string, T>();
  for (const it of items) if (it && typeof it.id === "string") m.set(it.id, it);
  return m;
}

/** A card's own fields: without its stamp, lines and summary items (each stamped on its own). */
const CARD_FIELDS_ONLY: ReadonlySet<string> = new Set(["u", "lines", "summaryItems"]);

function maxSeed(a: unknown, b: unknown): number | undefined {
  const x = Math.max(typeof a === "number" ? a : 0, typeof b === "number" ? b : 0);
  return x > 0 ? x : undefined;
}

function stampSheet(incoming: Sheet, stored: Sheet, r: Resolver): Sheet {
  const storedCards = indexById(stored.cards ?? []);
  const storedLines = indexById((stored.cards ?? []).flatMap((c) => c.lines ?? []));
  const storedItems = indexById((stored.cards ?? []).flatMap((c) => c.summaryItems ?? []));
  const storedNotes = indexById(stored.notes ?? []);

  const cards = (incoming.cards ?? []).map((card) => {
    const lines = (card.lines ?? []).map((l) => r.resolve(l, storedLines.get(l.id), K.linesDeleted));
    let items: SummaryItem[] | undefined;
    if (card.summaryItems) {
      const legacyId = "sum-legacy-" + card.id;
      items = card.summaryItems.map((it) => {
        const prev = storedItems.get(it.id);
        if (!prev && it.id === legacyId) {
          const sc = storedCards.get(card.id);
          const legacy = sc ? legacySummaryItem(sc) : null;
          return legacy && equalItems(it, legacy) ? it : setU(it, r.now);
        }
        return r.resolve(it, prev, K.summaryItemsDeleted);
      });
    }
    const was = storedCards.get(card.id);
    const base = r.resolve(card, was, K.cardsDeleted, CARD_FIELDS_ONLY);
    if (base === was && sameItems(lines, was.lines) && sameItems(items, was.summaryItems)) return was;
    const out: Card = { ...base, lines };
    if (items) out.summaryItems = items;
    else delete out.summaryItems;
    return out;
  });
  const notes = (incoming.notes ?? []).map((n) => r.resolve(n, storedNotes.get(n.id), K.matchupNotesDeleted));

  const out: Sheet = { ...incoming, cards, notes };
  if (incoming.notes === undefined && notes.length === 0) delete out.notes;
  setSeed(out, "planSeeded", maxSeed(incoming.planSeeded, stored.planSeeded));
  setSeed(out, "movesSeeded", maxSeed(incoming.movesSeeded, stored.movesSeeded));
  if (incoming.touched || stored.touched) out.touched = true;
  return out;
}

function setSeed(sheet: Sheet, field: "planSeeded" | "movesSeeded", v: number | undefined): void {
  if (v === undefined) delete sheet[field];
  else sheet[field] = v;
}

function dropTombstones(removals: Map<string, Set<string>>): void {
  for (const [key, ids] of removals) {
    const list = readTombstones(key);
    const kept = list.filter((t) => !ids.has(t.id));
    if (kept.length !== list.length) writeJson(key, kept);
  }
}

/** Saves a sheet, settling each item's stamp against the stored copy; answers what was stored. */
function saveSheetSync(sheet: Sheet, opts: { stamp?: boolean } = {}): Sheet {
  const list = sharedSheetList().sheets;
  const i = list.findIndex((s) => s.id === sheet.id);
  const r = new Resolver();
  let out: Sheet;
  if (i >= 0 && opts.stamp !== false) out = stampSheet(sheet, list[i], r);
  else out = { ...sheet };
  out.updatedAt = r.now;
  const next = list.slice();
  if (i >= 0) next[i] = out;
  else next.push(out);
  writeSharedSheets(next);
  dropTombstones(r.removals);
  if (i < 0) removeTombstone(K.sheetsDeleted, sheet.id);
  return out;
}

function mutateSheetOf(find: (s: Sheet) => boolean, change: (s: Sheet) => Sheet | null): void {
  const list = listSheets();
  const i = list.findIndex(find);
  if (i < 0) return;
  const changed = change(list[i]);
  if (!changed) return;
  const next = list.slice();
  next[i] = { ...changed, updatedAt: nowStamp() };
  writeSheets(next);
}

function upsertIn<T extends { id: string }>(key: string, tombKey: string, read: () => T[], record: T): void {
  const list = read().slice();
  const i = list.findIndex((x) => x.id === record.id);
  if (i >= 0) list[i] = record;
  else list.push(record);
  writeJson(key, list);
  // Saving a record under a deleted id brings it back on purpose.
  if (i < 0) removeTombstone(tombKey, record.id);
}

/** Removes a record and marks its id deleted, so older copies elsewhere do not bring it back. */
function removeWithMark<T extends { id: string }>(key: string, tombKey: string, read: () => T[], id: string): void {
  const list = read();
  if (!list.some((x) => x.id === id)) return;
  writeJson(key, list.filter((x) => x.id !== id));
  addTombstone(tombKey, id, { refresh: true });
}

export const sheetStore = {
  async getSheets(): Promise<Sheet[]> {
    return listSheets();
  },
  async getSheet(id: string): Promise<Sheet | null> {
    return listSheets().find((s) => s.id === id) ?? null;
  },
  async saveSheet(sheet: Sheet, opts: { stamp?: boolean } = {}): Promise<Sheet> {
    return saveSheetSync(sheet, opts);
  },
  async deleteSheet(id: string): Promise<void> {
    removeWithMark(K.sheets, K.sheetsDeleted, listSheets, id);
  },
  async saveCard(card: Card): Promise<void> {
    mutateSheetOf(
      (s) => s.id === card.sheetId,
      (s) => {
        const cards = (s.cards ?? []).slice();
        const i = cards.findIndex((c) => c.id === card.id);
        if (i >= 0) cards[i] = card;
        else cards.push(card);
        return { ...s, cards };
      },
    );
  },
  async deleteCard(id: string): Promise<void> {
    mutateSheetOf(
      (s) => (s.cards ?? []).some((c) => c.id === id),
      (s) => ({ ...s, cards: (s.cards ?? []).filter((c) => c.id !== id) }),
    );
  },
  async saveLine(line: CardLine): Promise<void> {
    const holds = (s: Sheet) => (s.cards ?? []).some((c) => (c.lines ?? []).some((l) => l.id === line.id));
    const list = listSheets();
    if (list.some(holds)) {
      mutateSheetOf(holds, (s) => ({
        ...s,
        cards: (s.cards ?? []).map((c) => ({
          ...c,
          lines: (c.lines ?? []).map((l) => (l.id === line.id ? line : l)),
        })),
      }));
      return;
    }
    mutateSheetOf(
      (s) => (s.cards ?? []).some((c) => c.id === line.cardId),
      (s) => ({
        ...s,
        cards: (s.cards ?? []).map((c) => (c.id === line.cardId ? { ...c, lines: [...(c.lines ?? []), line] } : c)),
      }),
    );
  },
  async deleteLine(id: string): Promise<void> {
    mutateSheetOf(
      (s) => (s.cards ?? []).some((c) => (c.lines ?? []).some((l) => l.id === id)),
      (s) => ({
        ...s,
        cards: (s.cards ?? []).map((c) => ({ ...c, lines: (c.lines ?? []).filter((l) => l.id !== id) })),
      }),
    );
  },
  async getGames(): Promise<Game[]> {
    return listGames();
  },
  async saveGame(game: Game): Promise<void> {
    upsertIn(K.games, K.gamesDeleted, listGames, game);
  },
  async deleteGame(id: string): Promise<void> {
    removeWithMark(K.games, K.gamesDeleted, listGames, id);
  },
  async getCharacters(): Promise<Character[]> {
    return listCharacters();
  },
  async saveCharacter(character: Character): Promise<void> {
    upsertIn(K.characters, K.charactersDeleted, listCharacters, character);
  },
  async deleteCharacter(id: string): Promise<void> {
    removeWithMark(K.characters, K.charactersDeleted, listCharacters, id);
  },
};

/** The synchronous form of a stamped save, for the repairs and other store code. */
export { saveSheetSync };

// ---------------------------------------------------------------- touched marking

let currentSheetId: string | null = null;

export function setCurrentSheet(id: string | null): void {
  currentSheetId = id;
}

export function markCurrentSheetTouched(): void {
  const id = currentSheetId;
  if (!id || touchedSheets.has(id)) return;
  touchedSheets.add(id);
  const list = listSheets();
  const i = list.findIndex((s) => s.id === id);
  if (i < 0 || list[i].touched) return;
  const next = list.slice();
  next[i] = { ...list[i], touched: true, updatedAt: nowStamp() };
  writeSheets(next);
}

// ---------------------------------------------------------------- tombstones of sheet items

const addMany = (key: string, ids: readonly string[]) => addTombstones(key, ids, { refresh: true });

export const addCardTombstones = (ids: readonly string[]) => addMany(K.cardsDeleted, ids);
export const addLineTombstones = (ids: readonly string[]) => addMany(K.linesDeleted, ids);
export const addSummaryItemTombstones = (ids: readonly string[]) => addMany(K.summaryItemsDeleted, ids);
export const addSheetNoteTombstones = (ids: readonly string[]) => addMany(K.matchupNotesDeleted, ids);
export const summaryItemTombstones = () => readTombstones(K.summaryItemsDeleted);
export const cardSummaryTombstones = () => readTombstones(K.cardSummariesDeleted);

export function cardSummaryTombstoneId(sheetId: string, label: string): string {
  return canonicalJson([sheetId, label.trim()]);
}

export function addCardSummaryTombstone(sheetId: string, label: string): void {
  if (!sheetId || typeof label !== "string" || label.trim() === "") return;
  addMany(K.cardSummariesDeleted, [cardSummaryTombstoneId(sheetId, label)]);
}

export function removeCardSummaryTombstone(sheetId: string, label: string): void {
  if (!sheetId || typeof label !== "string" || label.trim() === "") return;
  dropCardSummaryTombstones([cardSummaryTombstoneId(sheetId, label)]);
}

export function dropCardSummaryTombstones(ids: readonly string[]): void {
  const drop = new Set(ids);
  const list = cardSummaryTombstones();
  const kept = list.filter((t) => !drop.has(t.id));
  if (kept.length !== list.length) writeJson(K.cardSummariesDeleted, kept);
}

export function parseCardSummaryTombstoneId(id: string): { sheetId: string; label: string } | null {
  try {
    const v = JSON.parse(id);
    if (Array.isArray(v) && v.length === 2 && typeof v[0] === "string" && typeof v[1] === "string") {
      return { sheetId: v[0], label: v[1] };
    }
  } catch {
    // not one of ours
  }
  return null;
}

/** Withdrawn community summaries leave every card that adopted them; answers how many went. */
export function removeAdoptedSummaries(ids: readonly string[]): number {
  const drop = new Set(ids);
  let removed = 0;
  for (const sheet of listSheets()) {
    let changed = false;
    const cards = (sheet.cards ?? []).map((c) => {
      if (!c.adoptedSummaries?.length) return c;
      const kept = c.adoptedSummaries.filter((a) => !drop.has(a?.id));
      if (kept.length === c.adoptedSummaries.length) return c;
      removed += c.adoptedSummaries.length - kept.length;
      changed = true;
      const out: Card = { ...c, adoptedSummaries: kept };
      if (!kept.length) delete out.adoptedSummaries;
      return out;
    });
    if (changed) saveSheetSync({ ...sheet, cards });
  }
  return removed;
}

// ---------------------------------------------------------------- small sheet-page values

export function lastCardTab(): "plan" | "moves" | null {
  const v = storeReadText(K.cardTabLast);
  return v === "plan" || v === "moves" ? v : null;
}

export function setLastCardTab(tab: "plan" | "moves"): void {
  storeWrite(K.cardTabLast, tab);
}

export function qcSuggestions(): Record<string, unknown> {
  return readObject(K.qcSuggest);
}

export function setQcSuggestions(value: Record<string, unknown>): void {
  writeJson(K.qcSuggest, value);
}

export interface QcTopEntry {
  cardLabel: string;
  wavuId: string;
}

export function readQcTopCache(key: string): QcTopEntry[] | null {
  const entry = readObject(K.qcTopCache)[key];
  if (!Array.isArray(entry)) return null;
  const ok = entry.every((e) => isPlainObject(e) && typeof e.cardLabel === "string" && typeof e.wavuId === "string");
  return ok ? (entry as QcTopEntry[]).slice(0, 4) : null;
}

export function writeQcTopCache(key: string, list: QcTopEntry[]): void {
  const all = { ...readObject(K.qcTopCache) };
  all[key] = list.slice(0, 4).map((e) => ({ cardLabel: e.cardLabel, wavuId: e.wavuId }));
  writeJson(K.qcTopCache, all);
}

export function readMatchupTopCache(key: string): unknown[] | null {
  const entry = readObject(K.matchupTopCache)[key];
  return Array.isArray(entry) ? entry.slice(0, 2) : null;
}

export function writeMatchupTopCache(key: string, list: unknown[]): void {
  const all = { ...readObject(K.matchupTopCache) };
  all[key] = list.slice(0, 2);
  writeJson(K.matchupTopCache, all);
}

