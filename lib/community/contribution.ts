// What the uploader sends: the payload of every kind read from the local records, and the upload
// run with its triggers (a 4-second debounce after local changes, sign-in changes, going online).
import type { SupabaseClient } from "@supabase/supabase-js";
import { characterIdByName, characterOfMove, defaultMoveCards, loadRoster, movesByCharacterName } from "../framedata/framedata";
import { spokenFilter } from "../framedata/search";
import { catalogueEntry, stanceLabelsOf } from "../sheets/catalogue";
import { readSettings, patchSettings, setAccountPending, subscribeStore, type Tombstone } from "../store/localStore";
import { listAllMoveNotes, moveSteps, moveStepTombstones, moveNoteTombstones, sheetNoteTombstones, adoptedNotes, adoptedMatchupNotes, dropAdoptedNotes, dropAdoptedMatchupNotes } from "../store/records";
import { cardSummaryTombstones, dropCardSummaryTombstones, listCharacters, listSheets, parseCardSummaryTombstoneId, removeAdoptedSummaries, summaryItemTombstones, type Card, type Sheet } from "../store/sheets";
import { listKindByName } from "../store/recordKinds";
import { blockedIds, readCommunityPrefs } from "./dataLayer";
import { communityEnv, readJsonKey } from "./env";
import { shareStatus } from "./shareStatus";
import { canUpload, clearPayloadCache, classifyUploadError, ensureSharingOn, replaceRows, runKind, SHARE_LAST_OK_KEY, syncDisplayName, uploadRows, type Grave, type KindPayload, type LocalDisplayName, type ReplacePayload } from "./uploader";

export const CUTS = { moveNote: 200, matchupNote: 1000, keyPoint: 1000, drillName: 120, drillMemo: 500, comboName: 60, recipe: 500, comboNote: 300, clipNote: 300, focus: 500 };

type Ref = { name?: unknown; [k: string]: unknown };

/** The first n characters (code points). */
export const cut = (text: string, n: number): string => [...text].slice(0, n).join("");

/** References whose name occurs in the text; null when none is left. */
export function refsIn(text: string, refs: unknown): Ref[] | null {
  if (!Array.isArray(refs)) return null;
  const kept = refs.filter((r): r is Ref => !!r && typeof r === "object" && typeof (r as Ref).name === "string" && (r as Ref).name !== "" && text.includes((r as Ref).name as string));
  return kept.length ? kept : null;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const ids = (t: readonly Tombstone[]) => t.map((x) => x.id);

function rosterIdOfCharacter(localId: string | undefined): string | null {
  if (!localId) return null;
  const c = listCharacters().find((x) => x.id === localId);
  if (!c) return null;
  return characterIdByName(str(c.nameEn) || str(c.name));
}

/** A drill's character as a roster id: null when it names none, undefined when it cannot be mapped. */
function drillCharacter(v: unknown): string | null | undefined {
  const local = str(v).trim();
  if (!local) return null;
  return rosterIdOfCharacter(local) ?? characterIdByName(local) ?? undefined;
}

const ALWAYS_SENT_LABELS = new Set(["ヒートプラン", "強化状態プラン", "投げ・シミー", "固有の仕組み"]);

/** The labels a character's cards start from: its default move cards and its stance plan cards. */
export interface CharacterLabels {
  defaults: ReadonlySet<string>;
  stances: ReadonlySet<string>;
}

/** The card label as shared: trimmed, with a trailing number removed when the rest is a known card label. */
export function sharedCardLabel(label: string, known: CharacterLabels = { defaults: new Set(), stances: new Set() }): string {
  const l = label.trim();
  const m = /^(.*?)\s*\d+$/.exec(l);
  if (!m || m[1] === "") return l;
  const rest = m[1];
  return catalogueEntry(rest) || known.defaults.has(rest) || known.stances.has(rest) || ALWAYS_SENT_LABELS.has(rest) ? rest : l;
}

/**
 * Whether an unmarked card line is shared: lines of cards that only repeat what the move list
 * already says (a default move card, or a label that reads as a move filter) are not, except the
 * four plan labels and, on plan cards, the character's stance labels.
 */
export function sharesUnmarkedLine(label: string, planCard: boolean, known: CharacterLabels): boolean {
  if (ALWAYS_SENT_LABELS.has(label) || (planCard && known.stances.has(label))) return true;
  return !(known.defaults.has(label) || spokenFilter(label) !== null);
}

function labelsOf(sheet: Sheet, localCharId: string | undefined): CharacterLabels {
  const c = listCharacters().find((x) => x.id === localCharId);
  const moves = c ? movesByCharacterName(str(c.nameEn) || str(c.name)) : null;
  const defaults = new Set(moves ? defaultMoveCards(sheet.id, moves).map((d) => str(d.label).trim()) : []);
  return { defaults, stances: new Set(stanceLabelsOf(c ? str(c.nameEn) || str(c.name) : undefined)) };
}

function planCards(sheet: Sheet): Card[] {
  return (sheet.cards ?? []).filter((c) => c && (c.tab ?? "plan") === "plan");
}

export interface LocalPayloads {
  moves: ReplacePayload;
  notes: KindPayload;
  matchup: KindPayload;
  summaries: ReplacePayload;
  summaryItems: ReplacePayload;
  steps: KindPayload;
  practice: KindPayload;
  combos: KindPayload;
  clips: KindPayload;
  focus: KindPayload;
}

/** Reads every kind's payload from the local records. */
export function collectPayloads(lang: string, demo: boolean): LocalPayloads {
  const sheets = listSheets();
  const mapped = sheets.map((s) => ({ sheet: s, charId: rosterIdOfCharacter(s.characterId) })).filter((x): x is { sheet: Sheet; charId: string } => !!x.charId);

  // card moves
  const moveRows = new Map<string, { char_id: string; card_label: string; wavu_id: string; pinned: boolean; focused: boolean }>();
  const labelCache = new Map<string, CharacterLabels>();
  for (const { sheet, charId } of mapped) {
    const known = labelCache.get(charId) ?? labelsOf(sheet, sheet.characterId);
    labelCache.set(charId, known);
    for (const card of sheet.cards ?? []) {
      const label = sharedCardLabel(str(card.label), known);
      if (!label) continue;
      const shareUnmarked = sharesUnmarkedLine(label, (card.tab ?? "plan") === "plan", known);
      for (const line of card.lines ?? []) {
        const wavuId = typeof line.moveRef === "string" ? line.moveRef : "";
        if (!wavuId) continue;
        const marked = !!line.pinned || !!line.focused;
        if (!marked && !shareUnmarked) continue;
        const key = `${charId}\t${label}\t${wavuId}`;
        const prev = moveRows.get(key);
        moveRows.set(key, { char_id: charId, card_label: label, wavu_id: wavuId, pinned: !!line.pinned || !!prev?.pinned, focused: !!line.focused || !!prev?.focused });
      }
    }
  }

  // move notes
  const noteRows = listAllMoveNotes()
    .map((n) => {
      const text = cut(n.text, CUTS.moveNote);
      return { note_id: n.noteId, wavu_id: n.wavuId, char_id: characterOfMove(n.wavuId), text, refs: refsIn(text, n.refs), lang };
    })
    .filter((r) => r.char_id && r.text && r.note_id);
  const noteIds = new Set(noteRows.map((r) => r.note_id));

  // matchup notes
  const matchupRows: Record<string, unknown>[] = [];
  for (const { sheet, charId } of mapped) {
    for (const n of sheet.notes ?? []) {
      const text = cut(str(n.text).trim(), CUTS.matchupNote);
      if (!text || !n.id) continue;
      matchupRows.push({ note_id: n.id, char_id: charId, text, refs: refsIn(text, n.refs), lang });
    }
  }
  const matchupIds = new Set(matchupRows.map((r) => String(r.note_id)));

  // key points: older card texts and items
  const summaryRows: Record<string, unknown>[] = [];
  const itemRows: Record<string, unknown>[] = [];
  const chars = new Set<string>();
  for (const { sheet, charId } of mapped) {
    chars.add(charId);
    const known = labelCache.get(charId) ?? labelsOf(sheet, sheet.characterId);
    for (const card of planCards(sheet)) {
      const label = sharedCardLabel(str(card.label), known);
      if (!label) continue;
      if (Array.isArray(card.summaryItems) && card.summaryItems.length) {
        for (const it of card.summaryItems) {
          if (!it || it.srcId) continue;
          const text = cut(str(it.text).trim(), CUTS.keyPoint);
          if (!text) continue;
          itemRows.push({ item_id: it.id, char_id: charId, card_label: label, text, refs: refsIn(text, it.refs), pinned: !!it.pinned, focused: !!it.focused, lang });
        }
      } else {
        const text = cut(str(card.summary).trim(), CUTS.keyPoint);
        if (text) summaryRows.push({ char_id: charId, card_label: label, text, refs: refsIn(text, card.summaryRefs), lang });
      }
    }
  }
  const itemGraves = ids(summaryItemTombstones());

  // sidestep levels
  const stepRows: Record<string, unknown>[] = [];
  if (!demo) {
    for (const [wavuId, s] of Object.entries(moveSteps())) {
      if (!s || s.d) continue;
      stepRows.push({ wavu_id: wavuId, dir_l: s.l || null, dir_r: s.r || null, adopted_l: !!s.la, adopted_r: !!s.ra });
    }
  }
  const stepIds = new Set(stepRows.map((r) => String(r.wavu_id)));

  // drills, combos, clips, focus
  const drillRows: Record<string, unknown>[] = [];
  const drillTombs: string[] = [];
  if (!demo) {
    for (const d of listKindByName("practiceItems").list()) {
      if (d.srcId || d.adopted || d.comboCopy || d.fromCombo || d.demo) {
        if (d.srcId || d.adopted) drillTombs.push(d.id);
        continue;
      }
      const name = cut(str(d.name).trim(), CUTS.drillName);
      if (!name) continue;
      // A drill for no character is shared as such; one whose character cannot be mapped is
      // neither sent (it would read as a drill for every character) nor withdrawn.
      const charId = drillCharacter(d.charId);
      const yourCharId = drillCharacter(d.yourCharId);
      if (charId === undefined || yourCharId === undefined) continue;
      const memo = cut(str(d.memo), CUTS.drillMemo);
      drillRows.push({ item_id: d.id, name, memo: memo || null, char_id: charId, your_char_id: yourCharId, label: str(d.label), refs: refsIn(`${name}\n${memo}`, d.refs), lang });
    }
  }
  const comboRows: Record<string, unknown>[] = [];
  const comboTombs: string[] = [];
  if (!demo) {
    for (const c of listKindByName("combos").list()) {
      const adopted = !!c.srcId || !!c.adopted;
      if (adopted && !c.forked) {
        comboTombs.push(c.id);
        continue;
      }
      const charId = characterIdByName(str(c.charId)) ?? rosterIdOfCharacter(str(c.charId));
      const name = cut(str(c.name).trim(), CUTS.comboName);
      const recipe = cut(str(c.recipe).trim(), CUTS.recipe);
      const note = cut(str(c.note), CUTS.comboNote);
      if (!charId || !name || !recipe) continue;
      comboRows.push({ combo_id: c.id, char_id: charId, name, recipe, note: note || null, starters: Array.isArray(c.starters) && c.starters.length ? c.starters : null, refs: refsIn(`${recipe}\n${name}\n${note}`, c.refs), forked: !!c.forked, lang });
    }
  }
  const clipRows: Record<string, unknown>[] = [];
  const clipTombs: string[] = [];
  for (const c of listKindByName("clips").list()) {
    if (c.srcId || c.adopted) {
      clipTombs.push(c.id);
      continue;
    }
    const charId = characterIdByName(str(c.charId)) ?? rosterIdOfCharacter(str(c.charId));
    if (!charId || !str(c.url) || !str(c.sourceKey)) continue;
    clipRows.push({ clip_id: c.id, char_id: charId, game_id: str(c.gameId) || "tekken8", platform: str(c.platform), source_key: str(c.sourceKey), url: str(c.url), note: cut(str(c.note), CUTS.clipNote) || null, title: str(c.title), src_author: str(c.srcAuthor), lang });
  }
  const focusRows: Record<string, unknown>[] = [];
  const focusTombs: string[] = [];
  for (const f of listKindByName("focusItems").list()) {
    if (f.srcId || f.adopted || f.charId != null) {
      focusTombs.push(f.id);
      continue;
    }
    const text = cut(str(f.text).trim(), CUTS.focus);
    if (!text || !str(f.gameId)) continue;
    focusRows.push({ focus_id: f.id, game_id: str(f.gameId), char_id: null, text, refs: refsIn(text, f.refs), lang });
  }
  const notPresent = (t: readonly Tombstone[], present: Set<string>) => ids(t).filter((id) => !present.has(id));
  const presentIds = (rows: Record<string, unknown>[], col: string) => new Set(rows.map((r) => String(r[col])));

  return {
    moves: { table: "contrib_moves", conflict: "user_id,char_id,card_label,wavu_id", rows: [...moveRows.values()], threshold: 20 },
    notes: { table: "contrib_move_notes", conflict: "user_id,note_id", idColumn: "note_id", rows: noteRows, tombstones: notPresent(moveNoteTombstones(), noteIds), refsRetry: true, dropEmptyIds: true, capKind: "move" },
    matchup: { table: "contrib_matchup_notes", conflict: "user_id,note_id", idColumn: "note_id", rows: matchupRows, tombstones: notPresent(sheetNoteTombstones(), matchupIds), capKind: "matchup" },
    summaries: { table: "contrib_card_summaries", conflict: "user_id,char_id,card_label", rows: summaryRows, threshold: 10, chars: [...chars] },
    summaryItems: { table: "contrib_card_summary_items", conflict: "user_id,item_id", rows: itemRows, threshold: 10, chars: [...chars], itemGraves, itemIdColumn: "item_id" },
    steps: { table: "contrib_move_steps", conflict: "user_id,wavu_id", idColumn: "wavu_id", rows: stepRows, tombstones: notPresent(moveStepTombstones(), stepIds), singleDeletes: true },
    practice: { table: "contrib_practice_items", conflict: "user_id,item_id", idColumn: "item_id", rows: drillRows, tombstones: [...notPresent(listKindByName("practiceItems").tombstones(), presentIds(drillRows, "item_id")), ...drillTombs] },
    combos: { table: "contrib_combos", conflict: "user_id,combo_id", idColumn: "combo_id", rows: comboRows, tombstones: [...notPresent(listKindByName("combos").tombstones(), presentIds(comboRows, "combo_id")), ...comboTombs] },
    clips: { table: "contrib_clips", conflict: "user_id,clip_id", idColumn: "clip_id", rows: clipRows, tombstones: [...notPresent(listKindByName("clips").tombstones(), presentIds(clipRows, "clip_id")), ...clipTombs] },
    focus: { table: "contrib_focus", conflict: "user_id,focus_id", idColumn: "focus_id", rows: focusRows, tombstones: [...notPresent(listKindByName("focusItems").tombstones(), presentIds(focusRows, "focus_id")), ...focusTombs] },
  };
}

/** Removes local adopted copies whose originals were withdrawn. */
export async function dropWithdrawnAdoptions(): Promise<number> {
  const all = [...Object.values(adoptedNotes()), ...Object.values(adoptedMatchupNotes())].flat().map((n) => n?.id).filter((x): x is string => typeof x === "string");
  for (const s of listSheets()) for (const c of s.cards ?? []) for (const a of c.adoptedSummaries ?? []) if (typeof a?.id === "string") all.push(a.id);
  const gone = await blockedIds(all);
  if (!gone.length) return 0;
  return dropAdoptedNotes(gone) + dropAdoptedMatchupNotes(gone) + (await dropAdoptedSummaries(gone));
}

const dropAdoptedSummaries = async (ids: readonly string[]) => removeAdoptedSummaries(ids);

/** One upload run: every kind whose payload changed since its last success. */
export async function uploadRun(): Promise<void> {
  const env = communityEnv();
  const client = await env.client();
  const uid = client ? await env.userId() : null;
  if (!client || !canUpload(uid)) return;
  const prefs = await readCommunityPrefs();
  if (prefs.known) shareStatus.clear("prefs");
  else if (prefs.readError !== undefined && classifyUploadError(prefs.readError) !== "transient") shareStatus.set("prefs", { kind: "held", at: env.now(), detail: "prefs" });
  else if (prefs.readError === undefined && (await ensureSharingOn())) restartTimer();
  // Characters are mapped through the roster: without it every character's rows would be left out.
  await loadRoster().catch(() => null);
  const p = collectPayloads(env.lang(), env.demo());
  const c = client as SupabaseClient;
  const label = (k: string) => k;
  if (prefs.known && (prefs.shareCards || prefs.shareQc)) {
    await runKind("moves", p.moves, async () => ({ held: (await replaceRows(c, uid, p.moves, label("moves"))).held }));
  } else if (prefs.known) {
    shareStatus.set("moves", { kind: "held", at: env.now(), detail: "sharing flags look off" });
  }
  if (!(prefs.known && prefs.shareNotes)) return;
  await runKind("notes", p.notes, () => uploadRows(c, uid, p.notes, "notes"));
  await runKind("matchup", p.matchup, () => uploadRows(c, uid, p.matchup, "matchup"));
  await runKind("summaries", p.summaries, async () => {
    const r = await replaceRows(c, uid, { ...p.summaries, graves: cardSummaryGraves(p.summaries.rows), onGravesDeleted: (done) => dropCardSummaryTombstones(done.map((g) => g.graveId)) }, "summaries");
    return { held: r.held, remember: r.gravesAll };
  });
  await runKind("summaryItems", p.summaryItems, async () => ({ held: (await replaceRows(c, uid, p.summaryItems, "summaryItems")).held }));
  if (!env.demo()) {
    await runKind("steps", p.steps, () => uploadRows(c, uid, p.steps, "steps"));
    await runKind("practice", p.practice, () => uploadRows(c, uid, p.practice, "practice"));
    await runKind("combos", p.combos, () => uploadRows(c, uid, p.combos, "combos"));
  }
  await runKind("clips", p.clips, () => uploadRows(c, uid, p.clips, "clips"));
  await runKind("focus", p.focus, () => uploadRows(c, uid, p.focus, "focus"));
}

/**
 * Key points deleted locally and no longer among the rows, as the service keys them: the store's
 * grave names the sheet and the card label; the sheet gives the character. A grave whose sheet is
 * gone cannot be placed and waits for its tombstone to expire.
 */
function cardSummaryGraves(rows: Record<string, unknown>[]): Grave[] {
  const live = new Set(rows.map((r) => JSON.stringify([r.char_id, r.card_label])));
  const sheets = new Map(listSheets().map((s) => [s.id, s]));
  const out: Grave[] = [];
  for (const t of cardSummaryTombstones()) {
    const g = parseCardSummaryTombstoneId(t.id);
    const sheet = g ? sheets.get(g.sheetId) : undefined;
    const charId = sheet ? rosterIdOfCharacter(sheet.characterId) : null;
    if (!g || !sheet || !charId) continue;
    const cardLabel = sharedCardLabel(g.label, labelsOf(sheet, sheet.characterId));
    if (!cardLabel || live.has(JSON.stringify([charId, cardLabel]))) continue;
    out.push({ charId, cardLabel, graveId: t.id });
  }
  return out;
}

// ---------------------------------------------------------------- triggers

export const DEBOUNCE_MS = 4000;
let timer: ReturnType<typeof setTimeout> | null = null;
let running: Promise<void> | null = null;
let unsubscribeStore: (() => void) | null = null;
let knownUser: string | null | undefined;
const withdrawnCheckedFor = new Set<string>();
const nameSyncedFor = new Set<string>();

const localDisplayName: LocalDisplayName = {
  get: () => str(readSettings().displayName),
  changedAt: () => str(readSettings().settingsUpdatedAt),
  set: (name, at) => patchSettings({ displayName: name }, { changedAt: at ?? undefined }),
};

function restartTimer(): void {
  if (timer) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    void runNow();
  }, DEBOUNCE_MS);
}

function runNow(): Promise<void> {
  if (running) return running.then(() => runNow());
  running = uploadRun()
    .catch((e) => console.warn("[toravel community] アップロードに失敗:", e))
    .finally(() => (running = null));
  return running;
}

/** Sign-in changes: a new user clears the caches, syncs the display name and uploads. */
export async function onSignInChange(): Promise<void> {
  const env = communityEnv();
  const uid = await env.userId();
  if (uid === knownUser) return;
  knownUser = uid;
  clearPayloadCache();
  // Sharing switched on without an account waits for one; the results import holds back meanwhile.
  setAccountPending(!uid && env.configured() && env.consent());
  if (!uid) {
    unsubscribeStore?.();
    unsubscribeStore = null;
    shareStatus.clearAll();
    return;
  }
  unsubscribeStore ??= subscribeStore(restartTimer);
  if (!nameSyncedFor.has(uid)) {
    nameSyncedFor.add(uid);
    await syncDisplayName(localDisplayName).catch(() => {});
  }
  if (!env.consent()) return;
  if (!withdrawnCheckedFor.has(uid)) {
    withdrawnCheckedFor.add(uid);
    await dropWithdrawnAdoptions().catch(() => 0);
  }
  await ensureSharingOn(true);
  await runNow();
}

/** `uploadNow`: clears every cache and uploads at once. */
export function uploadNow(): Promise<void> {
  clearPayloadCache();
  return runNow();
}

/** `shareAgain`: also syncs the display name and forces the sharing flags on first. */
export async function shareAgain(): Promise<void> {
  clearPayloadCache();
  await syncDisplayName(localDisplayName).catch(() => {});
  await ensureSharingOn(true);
  await runNow();
}

let started = false;
let stopSyncWatch: (() => void) | null = null;
/**
 * Starts the uploader once: the current user, sign-in changes, the browser's online event and the
 * sync state turning writable. Called again (the user has just agreed to sharing), it resets the
 * per-user state and runs a sharing pass at once.
 */
export function startCommunitySharing(): void {
  if (started) {
    knownUser = undefined;
    void onSignInChange();
    return;
  }
  started = true;
  const env = communityEnv();
  let writable = env.writeAllowed();
  stopSyncWatch = env.onSyncStateChange(() => {
    const now = communityEnv().writeAllowed();
    if (now && !writable) void runNow();
    writable = now;
  });
  void onSignInChange();
  void communityEnv()
    .client()
    .then((c) => c?.auth.onAuthStateChange(() => void onSignInChange()));
  globalThis.addEventListener?.("online", () => {
    void ensureSharingOn(true).then((changed) => changed && restartTimer());
  });
}

export const communitySharingState = {
  /** The troubles shown now: every failure, and holds once they are 60 s old. */
  troubles: (now?: number) => shareStatus.shown(now),
  /** When the troubles shown may next change (a hold reaching 60 s), or null. */
  nextCheck: (now?: number) => shareStatus.nextCheck(now),
  /** The last successful share (Unix ms), or null when none is known. */
  lastOk: (): number | null => {
    const at = readJsonKey<unknown>(SHARE_LAST_OK_KEY, null);
    return typeof at === "number" && Number.isFinite(at) ? at : null;
  },
  subscribe: shareStatus.subscribe,
};

export function resetContributionForTests(): void {
  if (timer) clearTimeout(timer);
  timer = null;
  running = null;
  unsubscribeStore?.();
  unsubscribeStore = null;
  stopSyncWatch?.();
  stopSyncWatch = null;
  knownUser = undefined;
  withdrawnCheckedFor.clear();
  nameSyncedFor.clear();
  started = false;
}
