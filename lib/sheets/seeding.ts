// Creating a sheet with its seeded cards, and topping up older sheets when the catalogue grows.

import { currentGameId, type GameId } from "../game/gameBuild";
import { makeId, nowStamp, patchSettings, readSettings } from "../store/localStore";
import { listCharacters, listSheets, saveSheetSync, type Card, type CardLine, type Sheet } from "../store/sheets";
import { kitLabelOf, catalogueOf, isKitCharacter, PLAN_BATCH_COUNT, planBatches, STANCES, stanceLabelsOf } from "./catalogue";
import { frameDataServices } from "../framedata/frameDataServices";
import type { FrameDataServices } from "../store/frameDataServices";
import { tabOfCard } from "./labels";
import { relayCards } from "./layout";

export const MOVES_SEEDED_VERSION = 1;
export type SheetRole = "your" | "opponent";

/** Labels of the plan batches a sheet has not seen yet, in canonical order. */
export function planLabelsToAdd(
  sheet: Pick<Sheet, "cards" | "planSeeded">,
  kit: boolean,
  stanceLabels: readonly string[],
  game: GameId = currentGameId(),
): string[] {
  const cards = sheet.cards ?? [];
  const all = new Set(cards.map((c) => String(c.label ?? "").trim()));
  const plan = new Set(cards.filter((c) => c.tab === "plan").map((c) => String(c.label ?? "").trim()));
  const kitLabel = kitLabelOf(game);
  const taken: string[] = [];
  const take = (l: string) => {
    taken.push(l);
    all.add(l);
    plan.add(l);
  };
  const batches = planBatches(game);
  for (let b = sheet.planSeeded ?? 0; b < PLAN_BATCH_COUNT; b++) {
    for (const entry of batches[b] ?? []) {
      if (entry === STANCES) {
        for (const s of stanceLabels) if (!plan.has(s)) take(s);
        continue;
      }
      if (entry === kitLabel && !kit) continue;
      if (!all.has(entry)) take(entry);
    }
  }
  const canonical = [...catalogueOf(game).map((x) => x.label), ...(kit ? [kitLabel] : []), ...stanceLabels];
  const rank = (l: string) => {
    const i = canonical.indexOf(l);
    return i < 0 ? 99 : i;
  };
  return taken.map((l, i) => ({ l, i })).sort((a, b) => rank(a.l) - rank(b.l) || a.i - b.i).map((x) => x.l);
}

export function newPlanCards(sheetId: string, labels: readonly string[], startOrder: number, now = nowStamp()): Card[] {
  return labels.map((label, i) => ({
    id: makeId("card"),
    sheetId,
    label,
    size: "small",
    order: startOrder + i,
    tab: "plan",
    isAux: false,
    lines: [],
    createdAt: now,
  }));
}

const nextOrder = (cards: readonly Card[]) =>
  cards.length ? Math.max(...cards.map((c) => (typeof c.order === "number" ? c.order : 0))) + 1 : 0;

function layPlanCards(cards: Card[], game: GameId): Card[] {
  const plan = cards.filter((c) => c.tab === "plan");
  const laid = new Map(relayCards(plan, game).map((c) => [c.id, c]));
  return cards.map((c) => laid.get(c.id) ?? c);
}

function characterOf(id: string | undefined) {
  return listCharacters().find((c) => c.id === id) ?? null;
}

/** The character's move list by English name; empty for a character without frame data. */
async function movesOf(nameEn: string, fd: FrameDataServices): Promise<unknown[]> {
  if (!nameEn) return [];
  const id = await fd.rosterIdForName(nameEn);
  return id ? fd.loadMoves(id) : [];
}

/**
 * The sheet of (game, character), created with the character's default move cards and every plan
 * card when there is none yet; the character becomes the role's last character either way.
 */
export async function createSheet(
  gameId: string,
  characterId: string,
  role: SheetRole,
  fd: FrameDataServices = frameDataServices,
  game: GameId = currentGameId(),
): Promise<string> {
  const last = readSettings().lastChar;
  patchSettings({ lastChar: { ...(typeof last === "object" && last ? last : {}), [role]: characterId } });
  const existing = () => listSheets().find((s) => s.gameId === gameId && s.characterId === characterId);
  const found = existing();
  if (found) return found.id;

  const id = makeId("sheet");
  const nameEn = characterOf(characterId)?.nameEn ?? "";
  const [moves] = await Promise.all([movesOf(nameEn, fd), fd.loadDefaultCardData()]);
  // Another caller may have created it while the moves were loading: one sheet per character.
  const raced = existing();
  if (raced) return raced.id;

  const now = nowStamp();
  const moveCards = fd.defaultMoveCards(id, moves).map((c, i) => ({ ...c, sheetId: id, tab: "moves", order: i }));
  const labels = planLabelsToAdd({ cards: [], planSeeded: 0 }, isKitCharacter(nameEn, game), stanceLabelsOf(nameEn, game), game);
  const cards = layPlanCards([...moveCards, ...newPlanCards(id, labels, moveCards.length, now)], game);
  saveSheetSync({ id, gameId, characterId, notes: [], cards, planSeeded: PLAN_BATCH_COUNT, createdAt: now, updatedAt: now });
  return id;
}

const keepsPlanLine = (l: CardLine) =>
  l.moveRef != null || !!l.pinned || (typeof l.text === "string" && l.text.trim() !== "");

/**
 * The sheet after the top-up, or null when nothing changes. `moves` is null while the character's
 * move list is still loading, and then nothing happens.
 */
export function topUpSheet(
  sheet: Sheet,
  nameEn: string,
  moves: readonly unknown[] | null,
  fd: FrameDataServices = frameDataServices,
  game: GameId = currentGameId(),
): Sheet | null {
  if (moves === null && nameEn) return null;
  const list = moves ?? [];
  const defaults = list.length ? fd.defaultMoveCards(sheet.id, [...list]) : [];
  const defaultLabels = new Set(defaults.map((c) => String(c.label ?? "").trim()));
  let changed = false;
  let cards = (sheet.cards ?? []).map((c) => {
    if (c.tab === "plan" || c.tab === "moves") return c;
    changed = true;
    return { ...c, tab: tabOfCard(c, defaultLabels) };
  });
  const out: Sheet = { ...sheet };
  const oldPlan = sheet.planSeeded ?? 0;
  if (oldPlan < PLAN_BATCH_COUNT) {
    if (oldPlan < 3) {
      cards = cards.map((c) => {
        if (c.tab !== "plan" || !(c.lines ?? []).some((l) => !keepsPlanLine(l))) return c;
        const lines = (c.lines ?? []).filter(keepsPlanLine).map((l, i) => ({ ...l, order: i }));
        return { ...c, lines };
      });
    }
    const labels = planLabelsToAdd({ cards, planSeeded: oldPlan }, isKitCharacter(nameEn, game), stanceLabelsOf(nameEn, game), game);
    cards = [...cards, ...newPlanCards(sheet.id, labels, nextOrder(cards))];
    if (oldPlan < 8) cards = layPlanCards(cards, game);
    out.planSeeded = PLAN_BATCH_COUNT;
    changed = true;
  }
  if ((sheet.movesSeeded ?? 0) < MOVES_SEEDED_VERSION && list.length) {
    if (!cards.some((c) => c.tab === "moves")) {
      const used = new Set(cards.filter((c) => c.tab === "moves").map((c) => String(c.label ?? "").trim()));
      let order = nextOrder(cards);
      const add = defaults
        .filter((c) => !used.has(String(c.label ?? "").trim()))
        .map((c) => ({ ...c, sheetId: sheet.id, tab: "moves", order: order++ }));
      cards = [...cards, ...add];
    }
    out.movesSeeded = MOVES_SEEDED_VERSION;
    changed = true;
  }
  if (!changed) return null;
  out.cards = cards;
  return out;
}

/** Runs the top-up on a stored sheet and saves it without stamps; answers the stored sheet. */
export async function topUpStoredSheet(sheetId: string, fd: FrameDataServices = frameDataServices, game: GameId = currentGameId()): Promise<Sheet | null> {
  const before = listSheets().find((s) => s.id === sheetId);
  if (!before) return null;
  const nameEn = characterOf(before.characterId)?.nameEn ?? "";
  const [moves] = await Promise.all([movesOf(nameEn, fd), fd.loadDefaultCardData()]);
  const sheet = listSheets().find((s) => s.id === sheetId);
  if (!sheet) return null;
  const next = topUpSheet(sheet, nameEn, moves, fd, game);
  return next ? saveSheetSync(next, { stamp: false }) : sheet;
}
