// Other players' community items taken into a sheet: which cards a community label matches, and
// the copy of a community key point (card summary) in the right card, with its quick-check or
// My Focus flag. Pure: the callers save the sheet they get back.

import type { MoveRef } from "../framedata/types";
import type { Card, Sheet, SummaryItem } from "../store/sheets";
import { catalogueEntry, isStanceLabel } from "./catalogue";
import { tabOfCard } from "./labels";
import { addCard, orderedIds, summaryItemsOf, type Outcome } from "./operations";

const num = (n: unknown) => (typeof n === "number" && Number.isFinite(n) ? n : 0);

export type AdoptFlag = "pinned" | "focused";
export type AdoptResult = "on" | "flag" | "line" | "card";

/** Cards matching a community label: exact label first, plan cards first, then by order; a label with a trailing number matches its base label. */
export function matchingCards(sheet: Sheet, label: string): Card[] {
  const want = label.trim();
  const matches: Array<{ card: Card; exact: boolean }> = [];
  for (const card of sheet.cards ?? []) {
    const own = String(card.label ?? "").trim();
    if (own === want) {
      matches.push({ card, exact: true });
      continue;
    }
    const base = own.replace(/\d+$/, "").trimEnd();
    if (base !== own && base === want && (catalogueEntry(base) || isStanceLabel(base))) matches.push({ card, exact: false });
  }
  const plan = (c: Card) => (tabOfCard(c) === "plan" ? 0 : 1);
  return matches
    .sort((a, b) => Number(b.exact) - Number(a.exact) || plan(a.card) - plan(b.card) || num(a.card.order) - num(b.card.order))
    .map((m) => m.card);
}

export interface CommunitySummary {
  id: string;
  text: string;
  refs?: readonly MoveRef[];
  author?: string | null;
}

/**
 * An older adopted copy of that community id (the card's `adoptedSummaries` list) made a summary
 * item of its card, first among its items; null when no card holds one.
 */
function convertOlderCopy(sheet: Sheet, srcId: string, newId: string): { sheet: Sheet; cardId: string } | null {
  const card = (sheet.cards ?? []).find((c) => (c.adoptedSummaries ?? []).some((a) => a?.id === srcId));
  if (!card) return null;
  const entry = card.adoptedSummaries!.find((a) => a?.id === srcId)!;
  const text = typeof entry.text === "string" ? entry.text : "";
  const item: SummaryItem = { id: newId, text, order: 0, srcId };
  const refs = (Array.isArray(entry.refs) ? (entry.refs as MoveRef[]) : []).filter((r) => r?.name && text.includes(r.name));
  if (refs.length) item.refs = refs;
  if (typeof entry.author === "string" && entry.author) item.author = entry.author;
  const next: Card = { ...card, summaryItems: [item, ...summaryItemsOf(card)].map((x, i) => ({ ...x, order: i })) };
  // The older single summary now lives on as an own item.
  delete next.summary;
  delete next.summaryRefs;
  const kept = card.adoptedSummaries!.filter((a) => a?.id !== srcId);
  if (kept.length) next.adoptedSummaries = kept;
  else delete next.adoptedSummaries;
  return { sheet: { ...sheet, cards: (sheet.cards ?? []).map((c) => (c.id === card.id ? next : c)) }, cardId: card.id };
}

function withItemFlag(sheet: Sheet, cardId: string, itemId: string, flag: AdoptFlag): Sheet {
  const field = flag === "pinned" ? "qcOrder" : "focusOrder";
  const cards = (sheet.cards ?? []).map((c) =>
    c.id !== cardId ? c : { ...c, summaryItems: summaryItemsOf(c).map((i) => (i.id === itemId ? { ...i, [flag]: true } : i)) },
  );
  const order = orderedIds(sheet, field).filter((id) => id !== itemId);
  order.push(itemId);
  return { ...sheet, cards, [field]: order };
}

/**
 * Takes another player's card summary into the sheet, with a flag from the quick check or My Focus:
 * an existing copy only gets the flag (an older `adoptedSummaries` copy is made a summary item first); else the copy goes first into the given card, else the best
 * matching card, else a new card of that label.
 */
export function adoptCommunitySummary(
  sheet: Sheet,
  label: string,
  row: CommunitySummary,
  flag: AdoptFlag | null,
  newId: string,
  cardId?: string,
): Outcome<AdoptResult> {
  const converted = convertOlderCopy(sheet, row.id, newId);
  if (converted) {
    const { sheet: next, cardId: at } = converted;
    return flag ? { sheet: withItemFlag(next, at, newId, flag), result: "flag" } : { sheet: next, result: "on" };
  }
  for (const c of sheet.cards ?? []) {
    const copy = summaryItemsOf(c).find((i) => i.srcId === row.id);
    if (copy) return !flag || copy[flag] ? { sheet: null, result: "on" } : { sheet: withItemFlag(sheet, c.id, copy.id, flag), result: "flag" };
  }
  const item: SummaryItem = { id: newId, text: row.text, order: 0, srcId: row.id };
  const refs = (row.refs ?? []).filter((r) => r.name && row.text.includes(r.name));
  if (refs.length) item.refs = [...refs];
  if (row.author) item.author = row.author;
  const flagged = (next: Sheet, inCard: string) => (flag ? withItemFlag(next, inCard, item.id, flag) : next);
  const target = (cardId ? (sheet.cards ?? []).find((c) => c.id === cardId) : undefined) ?? matchingCards(sheet, label)[0];
  if (target) {
    const items = [item, ...summaryItemsOf(target)].map((x, i) => ({ ...x, order: i }));
    // The older single summary now lives on as the first own item.
    const cards = (sheet.cards ?? []).map((c) => {
      if (c.id !== target.id) return c;
      const next: Card = { ...c, summaryItems: items };
      delete next.summary;
      delete next.summaryRefs;
      return next;
    });
    return { sheet: flagged({ ...sheet, cards }, target.id), result: "line" };
  }
  const made = addCard(sheet, label.trim(), isStanceLabel(label) ? "plan" : undefined);
  const cards = (made.sheet!.cards ?? []).map((c) => (c.id === made.result ? { ...c, summaryItems: [item] } : c));
  return { sheet: flagged({ ...made.sheet!, cards }, made.result), result: "card" };
}

