// The characters' move lists: read with the layers that rename, drop and add rows, cached once read,
// and the lookups over them (a character by name, the owner of a move key, a move's fullest row).
import { fetchDataFile, isObject, isSf6Data, onFrameDataReset } from "./dataSource";
import { dupResolved, heatConsume, heatSuffix, hidden, idRemap, names, readings, roster, stanceEnglish, details, transitions } from "./loaders";
import { toMoveRecord } from "./moveRecord";
import { registerModernCommands, resetModernCommands } from "./sf6Commands";
import type { MergedRow, MoveRecord, RosterEntry, WavuId } from "./types";
import { entryOfKey, longestFirst } from "./wavuId";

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
  resetModernCommands();
});

export async function reloadDupResolved(): Promise<void> {
  dupResolved.forget();
  moveCache.clear();
  loadsUnderWay.clear();
  allMoves = null;
  allMovesPromise = null;
  await dupResolved.get();
}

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
