// The frame-data store: loads the frame-data files lazily, once per page life, and answers what the
// pages ask about moves. Every loader falls back to an empty value, so a missing file only thins the
// display; nothing here throws for missing data.
import { makeId, readSettings } from "../store/localStore";
import type { Card, CardLine } from "../store/sheets";
import { currentLang, type Lang } from "../texts/texts";
import {
  fetchArrayFile,
  fetchDataFile,
  fetchObjectFile,
  isObject,
  isSf6Data,
  onFrameDataReset,
  sharedLoader,
} from "./dataSource";
import { registerModernCommands, resetModernCommands } from "./sf6Commands";
import { loadStanceGlossary, stanceEntriesOf, stanceName, isBuffCode } from "./stanceGlossary";
import type {
  AutoName,
  HitState,
  IdRemapEntry,
  MergedRow,
  MoveDetailDoc,
  MoveRecord,
  ResolvedName,
  RosterEntry,
  TransitionsDoc,
  WavuId,
} from "./types";
import { entryOfKey, longestFirst } from "./wavuId";

export type { MoveRecord, MoveRef, RosterEntry, HitState, WavuId } from "./types";
export { stanceEnglishName } from "./stanceGlossary";

// ---------------------------------------------------------------- records

const text = (v: unknown): string => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const intOrNull = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? Math.trunc(v) : null);

/** A row as the pages use it: every field present, whatever the file left out. */
export function toMoveRecord(raw: Record<string, unknown>): MoveRecord {
  const tags: Record<string, string> = {};
  if (isObject(raw.tags)) for (const [k, v] of Object.entries(raw.tags)) tags[k] = text(v);
  const rec: MoveRecord = {
    ...(raw as object),
    id: text(raw.id),
    num: intOrNull(raw.num),
    cmd: text(raw.cmd),
    name: text(raw.name),
    lvl: text(raw.lvl),
    dmg: text(raw.dmg),
    su: text(raw.su),
    suF: intOrNull(raw.suF),
    blk: text(raw.blk),
    blkF: intOrNull(raw.blkF),
    hit: text(raw.hit),
    ch: text(raw.ch),
    rec: text(raw.rec),
    tags,
    notes: text(raw.notes),
    video: text(raw.video),
  };
  return rec;
}

// ---------------------------------------------------------------- loaders

/** Files the Street Fighter 6 build never fetches: they read as empty at once. */
function t8Object<T>(file: string): Promise<T> {
  return isSf6Data() ? Promise.resolve({} as T) : fetchObjectFile<T>(file);
}
function t8Array<T>(file: string): Promise<T[]> {
  return isSf6Data() ? Promise.resolve([]) : fetchArrayFile<T>(file);
}

const stringValues = (o: Record<string, unknown>): Record<string, string> => {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(o)) if (typeof v === "string" && v !== "") out[k] = v;
  return out;
};

function toRosterEntry(raw: unknown): RosterEntry | null {
  if (!isObject(raw) || typeof raw.id !== "string" || raw.id === "") return null;
  return {
    ...raw,
    id: raw.id,
    displayName: text(raw.displayName) || raw.id,
    wavuName: text(raw.wavuName),
    aliases: Array.isArray(raw.aliases) ? raw.aliases.filter((a): a is string => typeof a === "string") : [],
    moves: typeof raw.moves === "number" ? raw.moves : 0,
  };
}

const roster = sharedLoader<RosterEntry[]>(async () => {
  const doc = await fetchDataFile("index.json");
  const list = isObject(doc) && Array.isArray(doc.characters) ? doc.characters : [];
  return list.map(toRosterEntry).filter((e): e is RosterEntry => e !== null);
});

interface NameLayers {
  jaOverride: Record<WavuId, string>;
  jaOfficial: Record<WavuId, string>;
  jaRemap: Record<WavuId, string>;
  jaAuto: Record<WavuId, string>;
  enAuto: Record<WavuId, string>;
  jaLegacy: Record<WavuId, string>;
  enOverride: Record<WavuId, string>;
  enOfficial: Record<WavuId, string>;
  heatSuffix: Set<WavuId>;
  heatConsume: Set<WavuId>;
}

const EMPTY_NAMES: NameLayers = {
  jaOverride: {}, jaOfficial: {}, jaRemap: {}, jaAuto: {}, enAuto: {}, jaLegacy: {}, enOverride: {}, enOfficial: {},
  heatSuffix: new Set(), heatConsume: new Set(),
};

const idRemap = sharedLoader<IdRemapEntry[]>(async () =>
  (await t8Array<IdRemapEntry>("id-remap.json")).filter(
    (e) => isObject(e) && typeof e.from === "string" && typeof e.cmd === "string" && typeof e.to === "string",
  ),
);
const heatSuffix = sharedLoader(async () => new Set((await t8Array<unknown>("heat-suffix.json")).filter((v): v is string => typeof v === "string")));
const heatConsume = sharedLoader(async () => new Set((await t8Array<unknown>("heat-consume.json")).filter((v): v is string => typeof v === "string")));

const names = sharedLoader<NameLayers>(async () => {
  const [legacy, overrides, official, auto, enOverride, remap, suffix, consume, en] = await Promise.all([
    fetchObjectFile("ja-names.json"),
    t8Object<Record<string, unknown>>("ja-overrides.json"),
    t8Object<Record<string, unknown>>("move-ja-official.json"),
    t8Object<Record<string, unknown>>("move-names-auto.json"),
    t8Object<Record<string, unknown>>("en-overrides.json"),
    idRemap.get(),
    heatSuffix.get(),
    heatConsume.get(),
    t8Object<Record<string, unknown>>("move-en.json"),
  ]);
  const jaOverride: Record<string, string> = {};
  for (const [k, v] of Object.entries(overrides)) if (isObject(v) && typeof v.name === "string" && v.name) jaOverride[k] = v.name;
  const jaAuto: Record<string, string> = {};
  const enAuto: Record<string, string> = {};
  for (const [k, v] of Object.entries(auto)) {
    if (!isObject(v)) continue;
    const a = v as AutoName;
    if (typeof a.ja === "string" && a.ja) jaAuto[k] = a.ja;
    if (typeof a.en === "string" && a.en) enAuto[k] = a.en;
  }
  const jaRemap: Record<string, string> = {};
  for (const e of remap) if (isObject(e.names)) Object.assign(jaRemap, stringValues(e.names));
  return {
    jaOverride,
    jaOfficial: stringValues(official),
    jaRemap,
    jaAuto,
    enAuto,
    jaLegacy: stringValues(legacy),
    enOverride: stringValues(enOverride),
    enOfficial: stringValues(en),
    heatSuffix: suffix,
    heatConsume: consume,
  };
});

const readings = sharedLoader(async () => {
  const [yomi, official] = await Promise.all([
    t8Object<Record<string, unknown>>("ja-yomi.json"),
    t8Object<Record<string, unknown>>("move-yomi-official.json"),
  ]);
  return { yomi: stringValues(yomi), official: stringValues(official) };
});

const toHitStates = (o: Record<string, unknown>): Record<WavuId, HitState> => {
  const out: Record<string, HitState> = {};
  // Our own shipped frame data: each object in it is a hit state (its fields are not checked one by one).
  for (const [k, v] of Object.entries(o)) if (isObject(v)) out[k] = v as unknown as HitState;
  return out;
};
const hitStates = sharedLoader(async () => {
  const [csv, older, manual] = await Promise.all([
    t8Object<Record<string, unknown>>("move-hit-states-csv.json"),
    t8Object<Record<string, unknown>>("move-hit-states.json"),
    t8Object<Record<string, unknown>>("move-hit-states-manual.json"),
  ]);
  return { csv: toHitStates(csv), older: toHitStates(older), manual: toHitStates(manual) };
});

const details = sharedLoader(async () => t8Object<MoveDetailDoc>("move-detail.json"));
const resolvedNames = sharedLoader(async () => {
  const doc = await t8Object<Record<string, unknown>>("resolved-names.json");
  const entries: Record<WavuId, ResolvedName> = {};
  const groups = new Map<string, WavuId[]>();
  for (const [k, v] of Object.entries(doc)) {
    if (!isObject(v)) continue;
    entries[k] = v as ResolvedName;
    const g = (v as ResolvedName).group;
    if (typeof g === "string" && g) groups.set(g, [...(groups.get(g) ?? []), k]);
  }
  return { entries, groups };
});

const EMPTY_TRANSITIONS = (): TransitionsDoc => ({ moves: {}, ja: {}, en: {}, parent: {} });
const transitions = sharedLoader<TransitionsDoc>(async () => {
  const doc = await t8Object<Record<string, unknown>>("transitions.json");
  const out = EMPTY_TRANSITIONS();
  if (isObject(doc.moves)) {
    for (const [charId, list] of Object.entries(doc.moves)) {
      if (Array.isArray(list)) out.moves[charId] = list.filter(isObject).map((r) => toMoveRecord(r));
    }
  }
  if (isObject(doc.ja)) out.ja = stringValues(doc.ja);
  if (isObject(doc.en)) out.en = stringValues(doc.en);
  if (isObject(doc.parent)) out.parent = stringValues(doc.parent);
  if (typeof doc._note === "string") out._note = doc._note;
  return out;
});

const hidden = sharedLoader(async () => t8Object<Record<string, unknown>>("ja-hidden.json"));
const dupResolved = sharedLoader(async () => t8Object<Record<string, unknown>>("dup-resolved.json"));
const stanceEnglish = sharedLoader(async () => {
  await loadStanceGlossary();
});

export const loadRoster = (): Promise<RosterEntry[]> => roster.get();
export const loadNames = async (): Promise<void> => {
  await names.get();
};
export const loadReadings = async (): Promise<void> => {
  await readings.get();
};
export const loadHitStates = async (): Promise<void> => {
  await hitStates.get();
};
export const loadMoveDetails = async (): Promise<void> => {
  await details.get();
};
export const loadResolvedNames = async (): Promise<void> => {
  await resolvedNames.get();
};
export const loadTransitions = async (): Promise<void> => {
  await transitions.get();
};
export const loadHidden = async (): Promise<void> => {
  await hidden.get();
};
export const loadDupResolved = async (): Promise<void> => {
  await dupResolved.get();
};
export const loadStanceEnglish = (): Promise<void> => stanceEnglish.get();

/** Starts the loads most pages need without waiting for them. */
export function prefetchFrameData(): void {
  void roster.get();
  void names.get();
  void readings.get();
  void hidden.get();
  void dupResolved.get();
  void idRemap.get();
  void transitions.get();
  void heatSuffix.get();
  void heatConsume.get();
  void loadStanceGlossary();
}

export async function reloadHidden(): Promise<void> {
  hidden.forget();
  await hidden.get();
}

export async function reloadDupResolved(): Promise<void> {
  dupResolved.forget();
  moveCache.clear();
  loadsUnderWay.clear();
  allMoves = null;
  allMovesPromise = null;
  await dupResolved.get();
}

// ---------------------------------------------------------------- move lists

const moveCache = new Map<string, MoveRecord[]>();
const loadsUnderWay = new Map<string, Promise<MoveRecord[]>>();
let allMoves: Array<{ char: RosterEntry; moves: MoveRecord[] }> | null = null;
let allMovesPromise: Promise<Array<{ char: RosterEntry; moves: MoveRecord[] }>> | null = null;
let listGeneration = 0;

onFrameDataReset(() => {
  moveCache.clear();
  loadsUnderWay.clear();
  allMoves = null;
  allMovesPromise = null;
  listGeneration++;
  keyOwnerCache = new Map();
  keyOwnerRoster = null;
  manualEdits.clear();
  graph = null;
  resetModernCommands();
});

/** The generic low parry every TEKKEN 8 character has, added where a list lacks it. */
export function lowParryRow(characterPart: string): MoveRecord {
  return {
    id: `${characterPart}-DF`,
    num: null,
    cmd: "DF",
    name: "Low Parry",
    lvl: "r(l)",
    dmg: "0",
    su: "",
    suF: null,
    blk: "",
    blkF: null,
    hit: "+51a(+35)",
    ch: "",
    rec: "",
    tags: {},
    notes: "* Generic low parry.\n* Tornado affect on success.",
    video: "",
  };
}

function withLowParry(list: MoveRecord[]): MoveRecord[] {
  if (list.some((m) => m.cmd === "DF")) return list;
  const probe = list.find((m) => m.cmd !== "" && m.id.endsWith("-" + m.cmd));
  if (!probe) return list;
  return [...list, lowParryRow(probe.id.slice(0, probe.id.length - probe.cmd.length - 1))];
}

/** Places a character's promoted transitions after the first row of their parent, or at the tail. */
export function injectTransitions(list: readonly MoveRecord[], records: readonly MoveRecord[]): MoveRecord[] {
  const ids = new Set(list.map((m) => m.id));
  const cmds = new Set(list.map((m) => m.cmd));
  const originalIds = new Set(ids);
  const buckets = new Map<string, MoveRecord[]>();
  const tail: MoveRecord[] = [];
  for (const r of records) {
    if (ids.has(r.id) || cmds.has(r.cmd)) continue;
    ids.add(r.id);
    cmds.add(r.cmd);
    if (r.parent && originalIds.has(r.parent)) buckets.set(r.parent, [...(buckets.get(r.parent) ?? []), r]);
    else tail.push(r);
  }
  const out: MoveRecord[] = [];
  const placed = new Set<string>();
  for (const m of list) {
    out.push(m);
    if (!placed.has(m.id)) {
      placed.add(m.id);
      const b = buckets.get(m.id);
      if (b) out.push(...b);
    }
  }
  return [...out, ...tail];
}

async function readMoveList(characterId: string): Promise<MoveRecord[]> {
  // The character's own file is asked for alongside the layers it is read with, not after them.
  const [dup, remap, trans, doc] = await Promise.all([dupResolved.get(), idRemap.get(), transitions.get(), fetchDataFile(`${characterId}.json`)]);
  if (!isObject(doc)) throw new Error("unreadable character file");
  const rows = Array.isArray(doc.moves) ? doc.moves.filter(isObject).map((r) => toMoveRecord(r)) : [];
  const remapKey = new Map(remap.map((e) => [`${e.from}\t${e.cmd}`, e.to]));
  let list = rows.map((m) => {
    const to = remapKey.get(`${m.id}\t${m.cmd}`);
    return to ? { ...m, id: to } : m;
  });
  list = list.filter((m) => m.num === null || !Object.hasOwn(dup, `${m.id}#${m.num}`));
  if (!isSf6Data()) list = withLowParry(list);
  list = injectTransitions(list, trans.moves[characterId] ?? []);
  if (isSf6Data()) registerModernCommands(characterId, list);
  return list;
}

/** A character's move list; cached once read, retried on the next call after a failure. */
export function loadMoves(characterId: string): Promise<MoveRecord[]> {
  const cached = moveCache.get(characterId);
  if (cached) return Promise.resolve(cached);
  const pending = loadsUnderWay.get(characterId);
  if (pending) return pending;
  const mine = listGeneration;
  const p = readMoveList(characterId)
    .then((list) => {
      if (mine === listGeneration) moveCache.set(characterId, list);
      return list;
    })
    .catch(() => [] as MoveRecord[])
    .finally(() => {
      if (loadsUnderWay.get(characterId) === p) loadsUnderWay.delete(characterId);
    });
  loadsUnderWay.set(characterId, p);
  return p;
}

/** Every character's list, after the layers the search needs; cached. */
export function loadAllMoves(): Promise<Array<{ char: RosterEntry; moves: MoveRecord[] }>> {
  if (allMoves) return Promise.resolve(allMoves);
  if (allMovesPromise) return allMovesPromise;
  const mine = listGeneration;
  const p = (async () => {
    const [chars] = await Promise.all([
      roster.get(), names.get(), readings.get(), hidden.get(), heatSuffix.get(), heatConsume.get(),
    ]);
    const lists = await Promise.all(chars.map((c) => loadMoves(c.id)));
    const out = chars.map((char, i) => ({ char, moves: lists[i] }));
    if (mine === listGeneration) allMoves = out;
    return out;
  })();
  allMovesPromise = p;
  p.finally(() => {
    if (allMovesPromise === p) allMovesPromise = null;
  });
  return p;
}

/** Every character's list once it and the layers it is shown with are in (as `movesShownCached`); else null. */
export const allMovesCached = () => (allMoves && shownLayersReady() ? allMoves : null);
export const rosterCached = (): RosterEntry[] | null => roster.value() ?? null;

const squash = (s: string) => String(s ?? "").toLowerCase().replace(/[^a-z0-9]/g, "");

/** The roster id of a character named by id, display name, wiki name or alias (case and punctuation ignored). */
export function characterIdByName(name: string): string | null {
  const want = squash(name);
  if (!want) return null;
  for (const c of rosterCached() ?? []) {
    if ([c.id, c.displayName, c.wavuName, ...c.aliases].some((n) => squash(n) === want)) return c.id;
  }
  return null;
}

export function movesByCharacterName(name: string): MoveRecord[] | null {
  const id = characterIdByName(name);
  return id ? (moveCache.get(id) ?? null) : null;
}

export function movesCached(characterId: string): MoveRecord[] | null {
  return moveCache.get(characterId) ?? null;
}

/**
 * A character's list when it and every layer a move list is shown with (names, readings, the
 * hidden ledger, stance names, details, the roster) are already in; else null.
 */
export function movesShownCached(characterId: string): MoveRecord[] | null {
  const list = moveCache.get(characterId);
  return list && shownLayersReady() ? list : null;
}

const shownLayersReady = () => [names, hidden, readings, stanceEnglish, details, roster].every((l) => l.ready());

let keyOwnerCache = new Map<string, string | null>();
let keyOwnerRoster: RosterEntry[] | null = null;
let keyOwnerSorted: RosterEntry[] = [];

/** The roster id of the character a move key belongs to: the longest wiki name followed by a hyphen. */
export function characterOfMove(wavuId: WavuId): string | null {
  const list = rosterCached();
  if (!list) return null;
  if (list !== keyOwnerRoster) {
    keyOwnerRoster = list;
    keyOwnerSorted = longestFirst(list);
    keyOwnerCache = new Map();
  }
  if (keyOwnerCache.has(wavuId)) return keyOwnerCache.get(wavuId) ?? null;
  const id = entryOfKey(keyOwnerSorted, wavuId)?.id ?? null;
  keyOwnerCache.set(wavuId, id);
  return id;
}

const completeness = (m: MoveRecord) => (m.su ? 4 : 0) + (m.blk ? 2 : 0) + (m.notes ? 1 : 0);

/** The most complete row of a move (rows sharing the id are listed in `mergedRows`); else the row with that command. */
export function findMove(list: readonly MoveRecord[] | null | undefined, wavuId: string): MoveRecord | undefined {
  if (!list) return undefined;
  const rows = list.filter((m) => m.id === wavuId);
  if (rows.length === 0) return list.find((m) => m.cmd === wavuId);
  let best = rows[0];
  for (const r of rows) if (completeness(r) > completeness(best)) best = r;
  if (rows.length === 1) return best;
  const mergedRows: MergedRow[] = rows.map((r) => ({ num: r.num ?? null, cmd: r.cmd, name: r.name, video: r.video, td: r.td }));
  return { ...best, mergedRows };
}

// ---------------------------------------------------------------- names and facts

const isLowParry = (id: WavuId) => !isSf6Data() && id.endsWith("-DF");

function jaName(id: WavuId): string | undefined {
  const n = names.value() ?? EMPTY_NAMES;
  const t = transitions.value();
  return n.jaOverride[id] ?? n.jaOfficial[id] ?? n.jaRemap[id] ?? n.jaAuto[id] ?? n.jaLegacy[id] ?? t?.ja[id] ??
    (isLowParry(id) ? "下段捌き" : undefined);
}

function enName(id: WavuId): string | undefined {
  const n = names.value() ?? EMPTY_NAMES;
  const t = transitions.value();
  return n.enOfficial[id] ?? n.enAuto[id] ?? n.enOverride[id] ?? t?.en[id] ?? (isLowParry(id) ? "Low Parry" : undefined);
}

/** The move's name in the language (Korean uses the English chain); undefined when no layer names it. */
export function moveDisplayName(wavuId: WavuId, lang: Lang = currentLang()): string | undefined {
  if (lang !== "ja") return enName(wavuId);
  const name = jaName(wavuId);
  if (name === undefined) return undefined;
  return (names.value() ?? EMPTY_NAMES).heatSuffix.has(wavuId) ? name + "（ヒート）" : name;
}

/** True when the loaded data has no Japanese name at all, so the test cannot tell curated moves apart. */
function noJapaneseLayer(): boolean {
  const n = names.value();
  if (!n) return false;
  const empty = (o: Record<string, string>) => {
    for (const _ in o) return false;
    return true;
  };
  return empty(n.jaOverride) && empty(n.jaOfficial) && empty(n.jaRemap) && empty(n.jaAuto) && empty(n.jaLegacy) &&
    empty(transitions.value()?.ja ?? {});
}

export function hasJaName(wavuId: WavuId): boolean {
  return isSf6Data() || jaName(wavuId) !== undefined || noJapaneseLayer();
}

export function moveReading(wavuId: WavuId): string | undefined {
  const r = readings.value();
  return r?.yomi[wavuId] ?? r?.official[wavuId];
}

export function isHidden(wavuId: WavuId): boolean {
  const h = hidden.value();
  return !!h && Object.hasOwn(h, wavuId);
}

export function isHeatConsumer(wavuId: WavuId): boolean {
  return (names.value()?.heatConsume ?? heatConsume.value())?.has(wavuId) ?? false;
}

const manualEdits = new Map<WavuId, HitState | null>();

function manualEntry(wavuId: WavuId): HitState | undefined {
  if (manualEdits.has(wavuId)) return manualEdits.get(wavuId) ?? undefined;
  return hitStates.value()?.manual[wavuId];
}

function baseEntry(wavuId: WavuId): HitState | undefined {
  const h = hitStates.value();
  return h?.csv[wavuId] ?? h?.older[wavuId];
}

/** The move's hit state: a tornado in the base layer stands; otherwise the hand-audited layer overlays it. */
export function hitStateOf(wavuId: WavuId): HitState | undefined {
  const base = baseEntry(wavuId);
  if (base?.nh === "トルネード") return base;
  const manual = manualEntry(wavuId);
  if (manual && (manual.nh || manual.ch)) {
    const out: HitState = { nh: manual.nh ?? base?.nh ?? null, ch: manual.ch ?? base?.ch ?? null };
    if (base?.fu !== undefined) out.fu = base.fu;
    return out;
  }
  return base;
}

export const manualHitState = (wavuId: WavuId) => manualEntry(wavuId)?.nh ?? null;
export const baseHitState = (wavuId: WavuId) => baseEntry(wavuId)?.nh ?? null;

export function setManualHitState(wavuId: WavuId, state: HitState["nh"] | "" | null): void {
  manualEdits.set(wavuId, state ? { nh: state, ch: null } : null);
}

export function blockFrameOf(move: Pick<MoveRecord, "blkF" | "blk">): number | null {
  if (typeof move.blkF === "number") return move.blkF;
  const m = /[-+]?\d+/.exec(move.blk ?? "");
  return m ? Number(m[0]) : null;
}

export type BlockColor = "positive" | "danger" | "caution" | "none";

export function blockColor(frame: number | null | undefined): BlockColor {
  if (frame === null || frame === undefined || Number.isNaN(frame)) return "none";
  if (frame >= 0) return "positive";
  if (frame <= -15) return "danger";
  if (frame <= -10) return "caution";
  return "none";
}

/** The colour variable a block-frame role is drawn with. */
export const BLOCK_COLOR_VAR: Readonly<Record<BlockColor, string | null>> = {
  positive: "var(--state-positive)",
  danger: "var(--state-danger-text)",
  caution: "var(--state-caution-text)",
  none: null,
};

export interface MoveDetailView {
  tags: string[];
  orSubText: string;
  bodyText: string;
}

export function moveDetail(wavuId: WavuId, lang: Lang = currentLang()): MoveDetailView {
  const d = details.value()?.[wavuId]?.[lang];
  return {
    tags: Array.isArray(d?.t) ? d.t.filter((x) => typeof x === "string") : [],
    orSubText: typeof d?.o === "string" ? d.o : "",
    bodyText: typeof d?.b === "string" ? d.b : "",
  };
}

export const DEFAULT_WIKI_BASE = "https://wavu.wiki";

/** The outside wiki's move-list page of the move's character, with the move as the fragment. */
export function wikiMoveListUrl(wavuId: WavuId): string | null {
  if (isSf6Data()) return null;
  const owner = characterOfMove(wavuId);
  const entry = rosterCached()?.find((c) => c.id === owner);
  if (!entry) return null;
  const setting = readSettings().wikiBase;
  const base = (typeof setting === "string" && /^https?:\/\//.test(setting) ? setting : DEFAULT_WIKI_BASE).replace(/\/+$/, "");
  let url = `${base}/t/${encodeURIComponent(entry.wavuName.replace(/ /g, "_"))}_movelist`;
  if (wavuId.length > entry.wavuName.length) url += "#" + encodeURIComponent(wavuId.replace(/ /g, "_"));
  return url;
}

const BUFF_CHARACTERS: Readonly<Record<"tekken8" | "sf6", readonly string[]>> = {
  tekken8: ["bryan", "asuka", "heihachi", "claudio", "fahkumram", "zafina", "jack-8", "leo", "eddy", "lidia", "clive"],
  sf6: ["a.k.i.", "ingrid", "jamie", "juri", "kimberly", "lily", "manon", "rashid", "ryu", "m.bison"],
};

export function hasBuffState(characterEnglishName: string): boolean {
  const n = String(characterEnglishName ?? "").trim().toLowerCase();
  return n !== "" && BUFF_CHARACTERS[isSf6Data() ? "sf6" : "tekken8"].includes(n);
}

// ---------------------------------------------------------------- stance and buff moves

export const BUFF_PREFIXES: ReadonlySet<string> = new Set(["H", "R", "SNE", "NWG", "WAR", "STB", "DVK", "GRF", "ORB", "GMC", "LTG"]);
export const POSTURE_PREFIXES: ReadonlySet<string> = new Set(["FC", "hFC", "WS", "ws", "SS", "SSL", "SSR", "R"]);

export function firstPrefix(cmd: string): string | null {
  return /^([A-Za-z][A-Za-z0-9]{0,4})\./.exec(String(cmd ?? "").split(",")[0])?.[1] ?? null;
}

export function laterPrefix(cmd: string): string | null {
  return /[,~:]\s*([A-Za-z][A-Za-z0-9]{0,4})\./.exec(String(cmd ?? ""))?.[1] ?? null;
}

export function isBuffMove(move: Pick<MoveRecord, "id" | "cmd">): boolean {
  const first = firstPrefix(move.cmd);
  if (first && BUFF_PREFIXES.has(first)) return true;
  if (first && !POSTURE_PREFIXES.has(first) && stanceName(first, characterOfMove(move.id)) !== null) return false;
  const later = laterPrefix(move.cmd);
  return later !== null && BUFF_PREFIXES.has(later);
}

export function isStanceMove(move: Pick<MoveRecord, "id" | "cmd">): boolean {
  const charId = characterOfMove(move.id);
  let code = firstPrefix(move.cmd);
  if (code && BUFF_PREFIXES.has(code)) code = firstPrefix(move.cmd.slice(code.length + 1));
  if (code && !POSTURE_PREFIXES.has(code) && stanceName(code, charId) !== null) return true;
  return stanceEntriesOf(move.id).some((e) => !isBuffCode(e.st) && stanceName(e.st, charId) !== null);
}

// ---------------------------------------------------------------- related moves

type EdgeKind = "free" | "chain" | "name";
interface Edge {
  to: WavuId;
  kind: EdgeKind;
  dir: number;
}

const POWER_UP_PREFIXES: Readonly<Record<string, string>> = {
  bryan: "SNE", asuka: "NWG", heihachi: "WAR", claudio: "STB", kazuya: "DVK", fahkumram: "GRF", zafina: "ORB",
  "jack-8": "GMC", leo: "LTG",
};
const STAGE_RELS: ReadonlySet<string> = new Set(["stop", "ext", "hold", "heat", "cancel", "transition"]);

let graph: Map<WavuId, Edge[]> | null = null;

function commandOfKey(key: WavuId): string {
  const owner = characterOfMove(key);
  const entry = rosterCached()?.find((c) => c.id === owner);
  return entry ? key.slice(entry.wavuName.length + 1) : key.slice(key.indexOf("-") + 1);
}

const segmentCount = (key: WavuId) => commandOfKey(key).split(/[,:]/).length;

function buildGraph(entries: Record<WavuId, ResolvedName>, groups: Map<string, WavuId[]>): Map<WavuId, Edge[]> {
  const g = new Map<WavuId, Edge[]>();
  const add = (a: WavuId, b: WavuId, kind: EdgeKind, dir = 0) => {
    if (a === b) return;
    g.set(a, [...(g.get(a) ?? []), { to: b, kind, dir }]);
    g.set(b, [...(g.get(b) ?? []), { to: a, kind, dir: -dir }]);
  };
  const exists = (k: WavuId) => Object.hasOwn(entries, k);
  for (const ids of groups.values()) {
    const perChar = new Map<string, WavuId[]>();
    for (const id of ids) {
      const c = characterOfMove(id) ?? "";
      perChar.set(c, [...(perChar.get(c) ?? []), id]);
    }
    for (const list of perChar.values()) for (const other of list.slice(1)) add(list[0], other, "free");
  }
  for (const [key, e] of Object.entries(entries)) {
    if (e.parent && exists(e.parent) && e.rel && STAGE_RELS.has(e.rel)) {
      const a = segmentCount(e.parent);
      const b = segmentCount(key);
      if (a === b) add(e.parent, key, "free");
      else add(e.parent, key, "chain", b > a ? 1 : -1);
    }
    const cut = /^(.*)[,:][^,:]*$/.exec(key);
    if (cut && cut[1] !== key && exists(cut[1]) && characterOfMove(cut[1]) === characterOfMove(key)) add(cut[1], key, "chain", 1);
    for (const link of Array.isArray(e.nameLinks) ? e.nameLinks : []) if (typeof link === "string" && exists(link)) add(key, link, "name");
  }
  const byCharCmd = new Map<string, WavuId>();
  for (const key of Object.keys(entries)) byCharCmd.set(`${characterOfMove(key)}\t${commandOfKey(key)}`, key);
  for (const key of Object.keys(entries)) {
    const charId = characterOfMove(key);
    const own = charId ? POWER_UP_PREFIXES[charId] : undefined;
    let cmd = commandOfKey(key);
    let stripped = false;
    for (let m = /^([A-Za-z][A-Za-z0-9]*)\./.exec(cmd); m; m = /^([A-Za-z][A-Za-z0-9]*)\./.exec(cmd)) {
      if (m[1] !== "H" && m[1] !== "R" && m[1] !== own) break;
      cmd = cmd.slice(m[0].length);
      stripped = true;
    }
    const other = stripped ? byCharCmd.get(`${charId}\t${cmd}`) : undefined;
    if (other) add(other, key, "free");
  }
  return g;
}

function normaliseSf6Name(name: string): string {
  return String(name ?? "")
    .replace(/^(\s*\[[^\]]*\])+/, "")
    .replace(/^\s*\(Perfect timing\)\s*/i, "")
    .replace(/^\s*(L|M|H|OD) /, "")
    .replace(/\s*\((Charged|Lv \d+|Perfect timing)\)\s*$/i, "")
    .trim()
    .toLowerCase();
}

/** Moves related to this one (stages, variants, same-named moves, transitions); null before the names are loaded. */
export function relatedMoves(wavuId: WavuId): Array<{ id: WavuId }> | null {
  if (isSf6Data()) {
    const owner = characterOfMove(wavuId);
    const list = owner ? moveCache.get(owner) : undefined;
    const self = list?.find((m) => m.id === wavuId);
    if (!list || !self) return [{ id: wavuId }];
    const want = normaliseSf6Name(self.name);
    const seen = new Set<string>();
    return list.filter((m) => normaliseSf6Name(m.name) === want && !seen.has(m.id) && seen.add(m.id)).map((m) => ({ id: m.id }));
  }
  const resolved = resolvedNames.value();
  if (!resolved) return null;
  const trans = transitions.value() ?? EMPTY_TRANSITIONS();
  const start = trans.parent[wavuId] ?? wavuId;
  const result = new Set<WavuId>([wavuId, start]);
  if (Object.hasOwn(resolved.entries, start)) {
    if (!graph) graph = buildGraph(resolved.entries, resolved.groups);
    const seen = new Map<WavuId, Array<{ dir: number; name: boolean }>>();
    const queue: Array<{ id: WavuId; dir: number; name: boolean }> = [{ id: start, dir: 0, name: false }];
    seen.set(start, [{ dir: 0, name: false }]);
    while (queue.length) {
      const cur = queue.shift() as { id: WavuId; dir: number; name: boolean };
      for (const e of graph.get(cur.id) ?? []) {
        let next: { dir: number; name: boolean };
        if (e.kind === "chain") {
          if (cur.dir !== 0 && cur.dir !== e.dir) continue;
          next = { dir: e.dir, name: cur.name };
        } else if (e.kind === "name") {
          if (cur.name) continue;
          next = { dir: cur.dir, name: true };
        } else next = { dir: cur.dir, name: cur.name };
        const held = seen.get(e.to) ?? [];
        if (held.some((s) => (s.dir === 0 || s.dir === next.dir) && (!s.name || s.name === next.name))) continue;
        seen.set(e.to, [...held, next]);
        result.add(e.to);
        queue.push({ id: e.to, ...next });
      }
    }
  }
  const children = new Map<WavuId, WavuId[]>();
  for (const [child, parent] of Object.entries(trans.parent)) children.set(parent, [...(children.get(parent) ?? []), child]);
  for (const id of [...result]) for (const c of children.get(id) ?? []) result.add(c);
  return [...result]
    .sort((a, b) => segmentCount(a) - segmentCount(b) || a.length - b.length || a.localeCompare(b))
    .map((id) => ({ id }));
}

// ---------------------------------------------------------------- default move cards

export const MOVES_SEEDED = 1;

interface CardSpec {
  label: string;
  size: "small";
  moves: MoveRecord[];
  on: Set<WavuId>;
}

/** Drops a move when another move of the set continues its command after a comma. */
function longestStrings(moves: readonly MoveRecord[]): MoveRecord[] {
  return moves.filter((m) => !moves.some((o) => o !== m && o.cmd.startsWith(m.cmd + ",")));
}

const spec = (label: string, moves: MoveRecord[], firstN?: number): CardSpec => {
  const kept = longestStrings(moves);
  return { label, size: "small", moves: kept, on: new Set((firstN === undefined ? kept : kept.slice(0, firstN)).map((m) => m.id)) };
};

const CROUCH_BASICS = new Set(["しゃがみジャブ", "しゃがみストレート", "しゃがみローキック", "しゃがみスピンキック"]);
const MOVEMENT_NAME = /^(.*)\(([A-Za-z]{1,5})\)\s*$/;
const MOVEMENT_WORDS = /step|sprint|roll|run|dash|sway|walk/i;

function stanceSpecs(moves: readonly MoveRecord[]): CardSpec[] {
  const excluded = new Set<string>();
  for (const m of moves) {
    const hit = MOVEMENT_NAME.exec(m.name);
    if (hit && hit[2] !== "BT" && MOVEMENT_WORDS.test(hit[1])) excluded.add(hit[2]);
  }
  const groups = new Map<string, MoveRecord[]>();
  const put = (code: string, m: MoveRecord) => {
    const list = groups.get(code) ?? [];
    if (!list.some((x) => x.id === m.id)) list.push(m);
    groups.set(code, list);
  };
  for (const m of moves) {
    const first = firstPrefix(m.cmd);
    const later = laterPrefix(m.cmd);
    const code = first ?? (later && BUFF_PREFIXES.has(later) ? later : null);
    if (code && !POSTURE_PREFIXES.has(code) && !excluded.has(code)) put(code, m);
  }
  for (const m of moves) {
    const charId = characterOfMove(m.id);
    for (const e of stanceEntriesOf(m.id)) {
      if (isBuffCode(e.st) || stanceName(e.st, charId) === null) continue;
      put(e.st, m);
    }
  }
  const out: CardSpec[] = [];
  for (const [code, list] of groups) {
    const label = stanceName(code, list[0] ? characterOfMove(list[0].id) : null);
    const s = spec(label ?? "", list, 16);
    if (label && s.moves.length >= 2) out.push(s);
  }
  return out;
}

/** The cards a new sheet's moves tab starts with, built from the character's list. */
export function defaultMoveCards(sheetId: string, moves: readonly MoveRecord[]): Card[] {
  const usable = moves.filter((m) => !isHidden(m.id) && hasJaName(m.id));
  if (usable.length === 0) return [];
  const withTag = (t: string) => usable.filter((m) => Object.hasOwn(m.tags, t));
  const plus = usable.filter((m) => m.blkF !== null && m.blkF > 0);
  let specs: CardSpec[];
  if (isSf6Data()) {
    specs = [
      spec("下段", usable.filter((m) => m.lvl.toLowerCase().includes("l"))),
      spec("ガードで有利", plus),
      spec("無敵", usable.filter((m) => Object.keys(m.tags).some((k) => k.startsWith("s6inv")))),
      spec("飛び道具", withTag("s6proj")),
    ];
  } else {
    const lows = usable.filter(
      (m) => m.lvl.toLowerCase().includes("l") && !CROUCH_BASICS.has(moveDisplayName(m.id, "ja") ?? "") && !isLowParry(m.id),
    );
    specs = [
      spec("下段", lows),
      spec("ガードで有利", plus),
      spec("ヒート", withTag("he"), 10),
      spec("ホーミング", withTag("hom"), 8),
      spec("パワクラ", withTag("pc"), 6),
      spec("トルネード", withTag("trn"), 8),
      ...stanceSpecs(usable),
    ];
  }
  const merged: CardSpec[] = [];
  for (const s of specs) {
    const same = merged.find((x) => x.label === s.label);
    if (!same) merged.push({ ...s, moves: [...s.moves], on: new Set(s.on) });
    else {
      for (const m of s.moves) if (!same.moves.some((x) => x.id === m.id)) same.moves.push(m);
      for (const id of s.on) same.on.add(id);
    }
  }
  const cards: Card[] = [];
  const createdAt = new Date().toISOString();
  for (const s of merged) {
    const on = s.moves.filter((m) => s.on.has(m.id));
    if (on.length === 0) continue;
    const cardId = makeId("card");
    const lines: CardLine[] = on.map((m, i) => ({
      id: makeId("line"),
      cardId,
      text: moveDisplayName(m.id) ?? m.name ?? "",
      pinned: false,
      order: i,
      moveRef: m.id,
      cmd: m.cmd,
    }));
    cards.push({ id: cardId, sheetId, label: s.label, size: s.size, order: cards.length, tab: "moves", isAux: false, createdAt, lines });
  }
  return cards;
}
