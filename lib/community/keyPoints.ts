// Adopting other users' key points: a read-only copy in the card with the same label on the
// user's sheet of that character, and taking every copy out again.
import { currentGameId } from "../game/gameBuild";
import { addCharacter, findCharacterByEnglish, localGame } from "../characters/localCharacters";
import { japaneseName } from "../characters/rosters";
import { createSheet } from "../sheets/seeding";
import { getSheet, saveSheet } from "../sheets/sheetStore";
import { listSheets, type Card, type Sheet, type SummaryItem } from "../store/sheets";
import { adoptCommunitySummary } from "../sheets/communityCopies";
import type { MoveRef } from "../framedata/types";
import { addTombstone, makeId } from "../store/localStore";
import { K } from "../store/keys";
import { markAdopted, unmarkAdopted } from "./dataLayer";
import type { FeedItem } from "./rows";

/** Key points of a card: its items by order then id, or the older text as one item. */
export function keyPointsOf(card: Card): SummaryItem[] {
  if (Array.isArray(card.summaryItems) && card.summaryItems.length) {
    return [...card.summaryItems].sort((a, b) => (a.order ?? 0) - (b.order ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }
  if (typeof card.summary === "string" && card.summary !== "") {
    const item: SummaryItem = { id: `sum-legacy-${card.id}`, text: card.summary, order: 0 };
    if (Array.isArray(card.summaryRefs)) item.refs = card.summaryRefs;
    return [item];
  }
  return [];
}

export const hasKeyPoints = (card: Card): boolean => keyPointsOf(card).some((i) => typeof i.text === "string" && i.text.trim() !== "");

/** Ids of community key points that have a copy on some sheet. */
export function adoptedKeyPointIds(sheets: readonly Sheet[] = listSheets()): Set<string> {
  const out = new Set<string>();
  for (const s of sheets)
    for (const c of s.cards ?? []) {
      for (const it of c.summaryItems ?? []) if (it?.srcId) out.add(it.srcId);
      for (const a of c.adoptedSummaries ?? []) if (typeof a?.id === "string") out.add(a.id);
    }
  return out;
}

const creating = new Map<string, Promise<string>>();

/**
 * The user's sheet of the character: the stored one, else one created in the role `your` (concurrent
 * adoptions share the creation). An existing sheet leaves the last-opened characters as they are.
 */
function sheetFor(gameId: string, charId: string): Promise<string> {
  const found = listSheets().find((s) => s.gameId === gameId && s.characterId === charId);
  if (found) return Promise.resolve(found.id);
  const key = `${gameId}\n${charId}`;
  const running = creating.get(key);
  if (running) return running;
  const p = createSheet(gameId, charId, "your").finally(() => creating.delete(key));
  creating.set(key, p);
  return p;
}

export interface Roster {
  displayNameOf(rosterId: string): string | null;
}

/** Adds a read-only copy of the key point to the matching card of the user's sheet (made when there is none). */
export async function adoptKeyPoint(item: FeedItem, roster: Roster): Promise<{ ok: boolean; charName?: string }> {
  const display = roster.displayNameOf(item.charId);
  if (!display || !item.cardLabel) return { ok: false };
  const game = localGame();
  const char = findCharacterByEnglish(game.id, display) ?? (await addCharacter(game.id, japaneseName(display, currentGameId()), display));
  const sheetId = await sheetFor(game.id, char.id);
  const sheet = await getSheet(sheetId);
  if (!sheet) return { ok: false };
  const copy = { id: item.id, text: item.text ?? "", refs: (Array.isArray(item.refs) ? item.refs : []) as MoveRef[], author: item.author };
  const out = adoptCommunitySummary(sheet, item.cardLabel, copy, null, makeId("sum"));
  if (out.sheet) await saveSheet({ ...out.sheet, touched: true });
  // An item already on the sheet (an older copy converted, or a copy as it is) was counted before.
  if (out.result !== "on") await markAdopted(item.id, "cardsummary");
  return { ok: true, charName: display };
}

/** Takes every copy out; refused while a copy is in quick check or My Focus. */
export async function unadoptKeyPoint(id: string): Promise<"blocked" | "done" | "none"> {
  const sheets = listSheets();
  const holding = sheets.filter((s) => (s.cards ?? []).some((c) => (c.summaryItems ?? []).some((i) => i.srcId === id) || (c.adoptedSummaries ?? []).some((a) => a.id === id)));
  if (!holding.length) return "none";
  if (holding.some((s) => (s.cards ?? []).some((c) => (c.summaryItems ?? []).some((i) => i.srcId === id && (i.pinned || i.focused))))) return "blocked";
  for (const s of holding) {
    const cards = (s.cards ?? []).map((c) => {
      const gone = (c.summaryItems ?? []).filter((i) => i.srcId === id);
      for (const g of gone) addTombstone(K.summaryItemsDeleted, g.id);
      const next: Card = { ...c };
      if (gone.length) next.summaryItems = (c.summaryItems ?? []).filter((i) => i.srcId !== id).map((x, i) => ({ ...x, order: i }));
      if (c.adoptedSummaries?.some((a) => a.id === id)) {
        const kept = c.adoptedSummaries.filter((a) => a.id !== id);
        if (kept.length) next.adoptedSummaries = kept;
        else delete next.adoptedSummaries;
      }
      return next;
    });
    await saveSheet({ ...s, cards, touched: true });
  }
  await unmarkAdopted(id);
  return "done";
}
