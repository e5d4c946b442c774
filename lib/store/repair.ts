// Repairs that bring data written by older builds into the current shape. The store-level ones run
// before every read of the sheet list; the frame runs the others once per page load.

import { currentGame } from "../game/gameBuild";
import { K } from "./keys";
import {
  canonicalJson,
  isPlainObject,
  makeId,
  notifyStore,
  nowStamp,
  patchSettings,
  readList,
  readObject,
  readSettings,
  runAtomically,
  storeEnvironment,
  writeJson,
  type JsonObject,
} from "./localStore";
import type { FrameDataServices, RosterEntry } from "./frameDataServices";
import { repairMergedOpponents } from "./opponents";
import { recordKinds } from "./recordRegistry";
import {
  addCardTombstones,
  listCharacters,
  hasGames,
  listSheets,
  sharedSheetList,
  saveSheetSync,
  sheetHasContent,
  sheetStore,
  writeCharacters,
  writeGames,
  writeSheets,
  type Card,
  type CardLine,
  type Character,
  type Sheet,
} from "./sheets";

// ---------------------------------------------------------------- character id remapping

/** Rewrites character ids in every record that names one; answers the number of records changed. */
export function remapCharacterIds(map: Record<string, string>): number {
  if (!storeEnvironment().storage || !Object.keys(map).length) return 0;
  const now = nowStamp();
  const mapped = (v: unknown) => typeof v === "string" && Object.hasOwn(map, v);
  let count = 0;
  runAtomically(() => {
    for (const kind of recordKinds()) {
      if (!kind.repair || kind.shape !== "list") continue;
      const { key } = kind;
      const { characterFields: fields, stamp } = kind.repair;
      let changed = false;
      const list = readList<JsonObject>(key).map((r) => {
        if (!isPlainObject(r) || !fields.some((f) => mapped(r[f]))) return r;
        const out: JsonObject = { ...r };
        for (const f of fields) if (mapped(out[f])) out[f] = map[out[f] as string];
        if (stamp) out.updatedAt = now;
        changed = true;
        count++;
        return out;
      });
      if (changed) writeJson(key, list);
    }

    const adopted = readObject<Record<string, JsonObject[]>>(K.adoptedMatchupNotes);
    if (Object.keys(adopted).some((k) => Object.hasOwn(map, k))) {
      const next: Record<string, JsonObject[]> = {};
      for (const [k, list] of Object.entries(adopted)) if (!Object.hasOwn(map, k)) next[k] = list;
      for (const [k, list] of Object.entries(adopted)) {
        if (!Object.hasOwn(map, k) || !Array.isArray(list)) continue;
        const into = (next[map[k]] ??= []).slice();
        for (const n of list) {
          count++;
          if (!into.some((x) => x?.id === n?.id)) into.push(n);
        }
        next[map[k]] = into;
      }
      writeJson(K.adoptedMatchupNotes, next);
    }

    const s = readSettings();
    const patch: JsonObject = {};
    const recent = Array.isArray(s.recentOpponents) ? s.recentOpponents : [];
    if (recent.some(mapped)) {
      const list: string[] = [];
      for (const id of recent) {
        const to = mapped(id) ? map[id] : id;
        if (!list.includes(to)) list.push(to);
      }
      const at: Record<string, number> = {};
      for (const [id, v] of Object.entries(isPlainObject(s.recentOpponentsAt) ? s.recentOpponentsAt : {})) {
        const to = mapped(id) ? map[id] : id;
        if (typeof v === "number") at[to] = Math.max(at[to] ?? -Infinity, v);
      }
      patch.recentOpponents = list;
      patch.recentOpponentsAt = at;
    }
    if (mapped(s.focusCharId)) patch.focusCharId = map[s.focusCharId as string];
    if (Object.keys(patch).length) {
      patchSettings(patch);
      count++;
    }
  });
  return count;
}

// ---------------------------------------------------------------- store-level repairs

export function migrateLawCharacter(): void {
  const chars = listCharacters();
  const marshall = chars.filter((c) => c.nameEn === "Marshall Law");
  if (!marshall.length) return;
  runAtomically(() => {
    for (const ml of marshall) {
      const current = listCharacters();
      const law = current.find((c) => c.gameId === ml.gameId && c.nameEn === "Law" && c.id !== ml.id);
      if (!law) {
        writeCharacters(current.map((c) => (c.id === ml.id ? { ...c, nameEn: "Law", name: "ロウ" } : c)));
        continue;
      }
      const sheets = listSheets();
      const mine = (s: Sheet) => s.characterId === ml.id || s.characterId === law.id;
      writeSheets([...sheets.filter((s) => !mine(s)), ...sheets.filter(mine).map((s) => ({ ...s, characterId: law.id }))]);
      remapCharacterIds({ [ml.id]: law.id });
      writeCharacters(listCharacters().filter((c) => c.id !== ml.id));
    }
  });
  notifyStore();
}

const LABEL_RENAMES: Record<string, string> = {
  "壁に接触するとチュンバ": "チュンバ",
  "ミキサカ・マラキ": "チュンバ",
  "介歩": "仆歩",
};
const WATCH_LABEL = "気になる技";
const WATCH_PATTERN = /^(?:気になる技|Move to watch)\s*\d*$/;

function cardHasOwnContent(c: Card): boolean {
  return (
    (typeof c.summary === "string" && c.summary.trim() !== "") ||
    (Array.isArray(c.summaryItems) && c.summaryItems.length > 0) ||
    (Array.isArray(c.adoptedSummaries) && c.adoptedSummaries.length > 0)
  );
}

const lineContent = (l: CardLine) => {
  const { id: _i, cardId: _c, order: _o, u: _u, ...rest } = l;
  return canonicalJson(rest);
};

function counterpart(target: Card, line: CardLine): CardLine | undefined {
  const lines = target.lines ?? [];
  if (line.moveRef != null) {
    const ref = canonicalJson(line.moveRef);
    return lines.find((l) => l.moveRef != null && canonicalJson(l.moveRef) === ref);
  }
  return lines.find((l) => l.id === line.id);
}

export function migrateCardLabels(): void {
  const now = nowStamp();
  const graves: string[] = [];
  let anyChanged = false;
  const sheets = sharedSheetList().sheets.map((sheet) => {
    let cards = (sheet.cards ?? []).slice();
    let changed = false;
    cards = cards.map((c) => {
      const label = typeof c.label === "string" ? c.label.trim() : "";
      const rename = Object.hasOwn(LABEL_RENAMES, label);
      const watch = WATCH_PATTERN.test(label);
      if (!rename && !watch) return c;
      const next: Card = { ...c, tab: c.tab ?? "plan" };
      if (watch) next.label = WATCH_LABEL;
      if (next.tab !== c.tab || next.label !== c.label) {
        next.u = now;
        changed = true;
      }
      return next;
    });
    for (const card of cards.slice()) {
      const label = typeof card.label === "string" ? card.label.trim() : "";
      if (!Object.hasOwn(LABEL_RENAMES, label)) continue;
      const newLabel = LABEL_RENAMES[label];
      const target = cards.find((c) => c.id !== card.id && (c.label ?? "").trim() === newLabel && c.tab === card.tab);
      const conflict =
        !!target &&
        (card.lines ?? []).some((l) => {
          const other = counterpart(target, l);
          return !!other && lineContent(other) !== lineContent(l);
        });
      changed = true;
      if (!target || cardHasOwnContent(card) || conflict) {
        cards = cards.map((c) => (c.id === card.id ? { ...c, label: newLabel, u: now } : c));
        continue;
      }
      const missing = (card.lines ?? []).filter((l) => !counterpart(target, l));
      let order = Math.max(-1, ...(target.lines ?? []).map((l) => (typeof l.order === "number" ? l.order : 0))) + 1;
      const moved = missing.map((l) => ({ ...l, cardId: target.id, order: order++, u: now }));
      cards = cards
        .filter((c) => c.id !== card.id)
        .map((c) => (c.id === target.id ? { ...c, lines: [...(c.lines ?? []), ...moved] } : c));
      graves.push(card.id);
    }
    if (!changed) return sheet;
    anyChanged = true;
    return { ...sheet, cards };
  });
  if (!anyChanged) return;
  runAtomically(() => {
    writeSheets(sheets);
    addCardTombstones(graves);
  });
}

/** Run by the sheet pages before every read of the sheet list. */
export function ensureStoreReady(): void {
  if (!storeEnvironment().storage) return;
  if (!hasGames()) {
    const g = currentGame();
    writeGames([{ id: g.id, name: g.name, slug: g.id }]);
  }
  migrateLawCharacter();
  migrateCardLabels();
}

// ---------------------------------------------------------------- frame repairs

const CHARACTER_RENAMES: ReadonlyArray<[string, string, string]> = [
  ["Fahkumram", "ファクムラム", "ファーカムラム"],
  ["Victor", "ビクター", "ヴィクター"],
  ["Heihachi", "平八", "ヘイハチ"],
  ["Reina", "麗奈", "レイナ"],
  ["Devil Jin", "デビル仁", "デビルジン"],
];

export async function renameCharacters(): Promise<void> {
  for (const c of listCharacters()) {
    const row = CHARACTER_RENAMES.find(([en, old]) => c.nameEn === en && c.name === old);
    if (row) await sheetStore.saveCharacter({ ...c, name: row[2] });
  }
}

const DEFAULT_LABELS = ["下段", "ガードで有利"];
let backfillStarted = false;
let dedupStarted = false;

/** Forgets that this page load already ran the once-per-load repairs (tests). */
export function resetRepairRunForTests(): void {
  backfillStarted = false;
  dedupStarted = false;
}

export async function backfillDefaultCards(fd: FrameDataServices): Promise<void> {
  if (readSettings().autoCardBackfillV1 || backfillStarted) return;
  backfillStarted = true;
  if (!listSheets().length) {
    patchSettings({ autoCardBackfillV1: true });
    return;
  }
  await fd.loadDefaultCardData();
  const chars = new Map(listCharacters().map((c) => [c.id, c]));
  const movesByName = new Map<string, { rosterId: string | null; moves: unknown[] }>();
  for (const s of listSheets()) {
    const nameEn = chars.get(String(s.characterId))?.nameEn ?? "";
    if (movesByName.has(nameEn)) continue;
    const rosterId = nameEn ? await fd.rosterIdForName(nameEn) : null;
    movesByName.set(nameEn, { rosterId, moves: rosterId ? await fd.loadMoves(rosterId) : [] });
  }
  // Everything loaded: read the list again and change it in one synchronous pass.
  for (const s of listSheets()) {
    const have = new Set((s.cards ?? []).map((c) => (c.label ?? "").trim()));
    const missing = DEFAULT_LABELS.filter((l) => !have.has(l));
    if (!missing.length) continue;
    const nameEn = chars.get(String(s.characterId))?.nameEn ?? "";
    const { moves } = movesByName.get(nameEn) ?? { moves: [] };
    const added = fd.defaultMoveCards(s.id, moves).filter((c) => missing.includes((c.label ?? "").trim()));
    if (!added.length) continue;
    const cards = [...added, ...(s.cards ?? [])].map((c, i) => ({ ...c, order: i }));
    saveSheetSync({ ...s, cards }, { stamp: false });
  }
  patchSettings({ autoCardBackfillV1: true });
}

function isEmptyBuffCard(c: Card, label: string): boolean {
  if ((c.label ?? "").trim() !== label || cardHasOwnContent(c)) return false;
  return (c.lines ?? []).every((l) => l.moveRef == null && !(l.text ?? "").trim() && !l.pinned);
}

export function removeEmptyBuffPlanCards(fd: FrameDataServices): void {
  const label = fd.buffPlanLabel();
  const chars = new Map(listCharacters().map((c) => [c.id, c]));
  for (const s of listSheets()) {
    const nameEn = chars.get(String(s.characterId))?.nameEn ?? "";
    if (fd.hasBuffPlan(nameEn)) continue;
    const cards = s.cards ?? [];
    const kept = cards.filter((c) => !isEmptyBuffCard(c, label));
    if (kept.length !== cards.length) saveSheetSync({ ...s, cards: kept });
  }
}

// ---------------------------------------------------------------- duplicate repair

export function characterMatchKey(c: Character): string | null {
  if (typeof c.nameEn !== "string" || !c.nameEn) return null;
  return String(c.gameId) + "|" + c.nameEn.toLowerCase().replace(/[^a-z0-9]/g, "");
}

function moveIdOf(ref: unknown): string | null {
  if (typeof ref === "string") return ref;
  if (isPlainObject(ref)) {
    for (const f of ["wavuId", "id", "moveId"]) if (typeof ref[f] === "string") return ref[f] as string;
  }
  return null;
}

function duplicateMapping(chars: Character[]): Record<string, string> {
  const first = new Map<string, string>();
  const map: Record<string, string> = {};
  for (const c of chars) {
    const k = characterMatchKey(c);
    if (!k) continue;
    const f = first.get(k);
    if (f === undefined) first.set(k, c.id);
    else map[c.id] = f;
  }
  return map;
}

function sheetScore(s: Sheet): number {
  const notes = (s.notes ?? []).reduce((n, x) => n + (typeof x.text === "string" ? x.text.trim().length : 0), 0);
  const pinned = (s.cards ?? []).reduce((n, c) => n + (c.lines ?? []).filter((l) => l.pinned).length, 0);
  return (s.touched ? 1_000_000 : 0) + 100 * notes + 10 * pinned + (s.cards ?? []).length;
}

const cardKey = (c: Card) => (c.tab ?? "legacy") + "|" + (c.label ?? "").trim();

function foldCard(into: Card, other: Card): Card {
  const lines = (into.lines ?? []).slice();
  let order = Math.max(-1, ...lines.map((l) => (typeof l.order === "number" ? l.order : 0))) + 1;
  for (const l of other.lines ?? []) {
    if (l.moveRef != null) {
      const ref = canonicalJson(l.moveRef);
      const i = lines.findIndex((x) => x.moveRef != null && canonicalJson(x.moveRef) === ref);
      if (i < 0) {
        lines.push({ ...l, cardId: into.id, order: order++ });
        continue;
      }
      let have = lines[i];
      if (l.pinned && !have.pinned) have = { ...have, pinned: true };
      // The folded line's text must not be lost: take it when ours is blank, keep it beside ours when it differs.
      const theirs = (l.text ?? "").trim();
      if (theirs && !(have.text ?? "").trim()) have = { ...have, text: l.text };
      else if (theirs && theirs !== (have.text ?? "").trim() && !lines.some((x) => x.id === l.id)) {
        lines.push({ ...l, cardId: into.id, order: order++ });
      }
      lines[i] = have;
    } else {
      const text = (l.text ?? "").trim();
      if (text && !lines.some((x) => (x.text ?? "").trim() === text)) lines.push({ ...l, cardId: into.id, order: order++ });
    }
  }
  const out: Card = { ...into, lines };
  // Summaries of the folded card are carried too, so folding loses nothing the user wrote.
  const items = [...(into.summaryItems ?? [])];
  for (const it of other.summaryItems ?? []) if (!items.some((x) => x.id === it.id)) items.push(it);
  if (!into.summaryItems && typeof other.summary === "string" && other.summary.trim() && !(into.summary ?? "").trim()) {
    out.summary = other.summary;
    if (other.summaryRefs !== undefined) out.summaryRefs = other.summaryRefs;
  }
  if (items.length) out.summaryItems = items;
  const adopted = [...(into.adoptedSummaries ?? [])];
  for (const a of other.adoptedSummaries ?? []) if (!adopted.some((x) => x.id === a.id)) adopted.push(a);
  if (adopted.length) out.adoptedSummaries = adopted;
  return out;
}

function foldSheet(top: Sheet, other: Sheet): Sheet {
  const notes = (top.notes ?? []).slice();
  for (const n of other.notes ?? []) {
    const text = (n.text ?? "").trim();
    if (text && !notes.some((x) => (x.text ?? "").trim() === text)) notes.push({ ...n, order: notes.length });
  }
  const cards = (top.cards ?? []).slice();
  for (const c of other.cards ?? []) {
    const i = cards.findIndex((x) => cardKey(x) === cardKey(c));
    if (i < 0) cards.push({ ...c, sheetId: top.id, order: cards.length });
    else cards[i] = foldCard(cards[i], c);
  }
  const out: Sheet = { ...top, notes, cards };
  if (Array.isArray(top.qcOrder) || Array.isArray(other.qcOrder)) {
    const q = [...(top.qcOrder ?? [])];
    for (const x of other.qcOrder ?? []) if (!q.some((y) => canonicalJson(y) === canonicalJson(x))) q.push(x);
    out.qcOrder = q;
  }
  if (top.noteOpen || other.noteOpen) out.noteOpen = true;
  if (top.touched || other.touched) out.touched = true;
  for (const f of ["planSeeded", "movesSeeded"] as const) {
    if (typeof top[f] === "number" || typeof other[f] === "number") out[f] = Math.max(top[f] ?? 0, other[f] ?? 0);
  }
  return out;
}

async function rosterHomeOfOrphan(s: Sheet, fd: FrameDataServices): Promise<string | null> {
  const votes = new Map<string, number>();
  for (const c of s.cards ?? []) {
    for (const l of c.lines ?? []) {
      const id = moveIdOf(l.moveRef);
      const r = id ? fd.rosterIdOfMove(id) : null;
      if (r) votes.set(r, (votes.get(r) ?? 0) + 1);
    }
  }
  let best: string | null = null;
  let n = 0;
  for (const [r, v] of votes) {
    if (v > n) {
      best = r;
      n = v;
    }
  }
  return best;
}

function hasProblem(chars: Character[], sheets: Sheet[]): boolean {
  if (Object.keys(duplicateMapping(chars)).length) return true;
  const ids = new Set(chars.map((c) => c.id));
  const perChar = new Set<string>();
  for (const s of sheets) {
    if ("role" in s) return true;
    const cid = String(s.characterId);
    if (perChar.has(cid)) return true;
    perChar.add(cid);
    if (!ids.has(cid) && (s.cards ?? []).some((c) => (c.lines ?? []).some((l) => l.moveRef != null))) return true;
  }
  return false;
}

const DEDUP_FLAGS = { dedupSheetsV1: true, dedupSheetsV2: true, mergeRolesV1: true };

export async function repairDuplicates(fd: FrameDataServices): Promise<void> {
  if (dedupStarted) return;
  dedupStarted = true;
  let chars = listCharacters();
  const sheets0 = listSheets();
  if (!sheets0.length) {
    const map = duplicateMapping(chars);
    if (Object.keys(map).length) {
      const changed = remapCharacterIds(map);
      writeCharacters(chars.filter((c) => !Object.hasOwn(map, c.id)));
      console.info(`[toravel] dedup v2: sheets=0, characters=${Object.keys(map).length}, remapped=${changed}`);
    }
    patchSettings(DEDUP_FLAGS);
    return;
  }
  const s0 = readSettings();
  if (s0.dedupSheetsV2 && s0.mergeRolesV1 && !hasProblem(chars, sheets0)) return;

  // Orphan sheets need the roster; load it before touching anything.
  const ids = new Set(chars.map((c) => c.id));
  const orphans = sheets0.filter((s) => !ids.has(String(s.characterId)));
  const homes = new Map<string, string | null>();
  let roster: RosterEntry[] = [];
  if (orphans.length) {
    roster = await fd.loadRoster();
    for (const s of orphans) homes.set(s.id, await rosterHomeOfOrphan(s, fd));
  }

  // From here on one synchronous pass over freshly read lists.
  chars = listCharacters();
  const charIds = new Set(chars.map((c) => c.id));
  let dropped = 0;
  let sheets: Sheet[] = [];
  for (const s of listSheets()) {
    if (charIds.has(String(s.characterId))) {
      sheets.push(s);
      continue;
    }
    const rosterId = homes.get(s.id) ?? null;
    const entry = rosterId ? roster.find((r) => r.id === rosterId) : undefined;
    if (!entry) {
      if (sheetHasContent(s)) sheets.push(s);
      else dropped++;
      continue;
    }
    const keys = [entry.displayName, entry.wavuName]
      .filter((n): n is string => typeof n === "string" && !!n)
      .map((n) => characterMatchKey({ id: "", gameId: s.gameId, nameEn: n }));
    let home = chars.find((c) => c.gameId === s.gameId && keys.includes(characterMatchKey(c)));
    if (!home) {
      home = { id: makeId("char"), gameId: s.gameId, name: fd.japaneseNameOf(entry.displayName) || entry.displayName, nameEn: entry.displayName };
      chars.push(home);
      charIds.add(home.id);
    }
    sheets.push({ ...s, characterId: home.id });
  }

  const map = duplicateMapping(chars);
  sheets = sheets.map((s) => (Object.hasOwn(map, String(s.characterId)) ? { ...s, characterId: map[String(s.characterId)] } : s));

  const groups = new Map<string, Sheet[]>();
  for (const s of sheets) {
    const g = groups.get(String(s.characterId));
    if (g) g.push(s);
    else groups.set(String(s.characterId), [s]);
  }
  let merges = 0;
  const result: Sheet[] = [];
  const placed = new Set<string>();
  for (const s of sheets) {
    const cid = String(s.characterId);
    if (placed.has(cid)) continue;
    placed.add(cid);
    const g = groups.get(cid)!;
    if (g.length === 1) {
      result.push(g[0]);
      continue;
    }
    const ranked = g.slice().sort((a, b) => sheetScore(b) - sheetScore(a));
    let top = ranked[0];
    for (const other of ranked.slice(1)) {
      top = foldSheet(top, other);
      merges++;
    }
    result.push(top);
  }
  const cleaned = result.map((s) => {
    if (!("role" in s)) return s;
    const { role: _r, ...rest } = s;
    return rest as Sheet;
  });

  let changed = 0;
  runAtomically(() => {
    changed = remapCharacterIds(map);
    writeCharacters(chars.filter((c) => !Object.hasOwn(map, c.id)));
    writeSheets(cleaned);
    patchSettings(DEDUP_FLAGS);
  });
  console.info(
    `[toravel] dedup v2: sheets=${cleaned.length} (merged ${merges}, dropped ${dropped}), characters=${chars.length - Object.keys(map).length}, remapped=${changed}`,
  );
}

/** The frame's repairs, started on every page load in their order; resolves when all are done. */
export async function runFrameRepairs(fd: FrameDataServices): Promise<void> {
  const report = (err: unknown) => console.error("[toravel] データの修復に失敗しました", err);
  const backfill = backfillDefaultCards(fd).catch(report);
  const dedup = repairDuplicates(fd).catch(report);
  await renameCharacters().catch(report);
  // Merges of older builds could leave memo lines on the merged record, where no page shows them.
  for (const repair of [() => removeEmptyBuffPlanCards(fd), repairMergedOpponents]) {
    try {
      repair();
    } catch (err) {
      report(err);
    }
  }
  await Promise.all([backfill, dedup]);
}
