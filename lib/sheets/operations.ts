// Card and line operations of a sheet, as pure functions: each answers the changed sheet (null when
// nothing changes), its result, and the deletion marks to record before the sheet is saved.

import { makeId, nowStamp } from "../store/localStore";
import { legacySummaryItem, type Card, type CardLine, type Sheet, type SummaryItem } from "../store/sheets";
import type { MoveRef } from "../store/records";

/** A move as the operations take it. */
export interface LineMove {
  text: string;
  moveRef: string;
  cmd?: string;
}

export interface DeletionMarks {
  cards?: string[];
  lines?: string[];
  summaryItems?: string[];
  /** Labels whose older single summary gets a mark / loses its mark. */
  cardSummariesAdd?: string[];
  cardSummariesRemove?: string[];
}

export interface Outcome<R> {
  sheet: Sheet | null;
  result: R;
  marks?: DeletionMarks;
}

const none = <R>(result: R): Outcome<R> => ({ sheet: null, result });

// ---------------------------------------------------------------- reading helpers

export const byOrder = <T extends { order?: number }>(list: readonly T[]): T[] =>
  list.map((x, i) => ({ x, i })).sort((a, b) => (a.x.order ?? 0) - (b.x.order ?? 0) || a.i - b.i).map((p) => p.x);

export function linesOf(card: Card): CardLine[] {
  return byOrder(card.lines ?? []);
}

const renumber = (lines: CardLine[], cardId: string): CardLine[] =>
  lines.map((l, i) => (l.order === i && l.cardId === cardId ? l : { ...l, order: i, cardId }));

/** Summary items by order, ties by id; a card with only the older summary reads as that one item. */
export function summaryItemsOf(card: Card): SummaryItem[] {
  if (Array.isArray(card.summaryItems)) {
    return card.summaryItems
      .slice()
      .sort((a, b) => (a.order ?? 0) - (b.order ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }
  const legacy = legacySummaryItem(card);
  return legacy ? [legacy] : [];
}

const renumberItems = (items: SummaryItem[]): SummaryItem[] =>
  items.map((it, i) => (it.order === i ? it : { ...it, order: i }));

export function cardHasSummary(card: Card): boolean {
  return summaryItemsOf(card).some((it) => typeof it.text === "string" && it.text.trim() !== "");
}

const findCard = (sheet: Sheet, cardId: string) => (sheet.cards ?? []).find((c) => c.id === cardId) ?? null;

function withCard(sheet: Sheet, card: Card): Sheet {
  return { ...sheet, cards: (sheet.cards ?? []).map((c) => (c.id === card.id ? card : c)) };
}

function withLines(sheet: Sheet, card: Card, lines: CardLine[]): Sheet {
  return withCard(sheet, { ...card, lines: renumber(lines, card.id) });
}

const hasMove = (lines: readonly CardLine[], moveRef: string, exceptId?: string) =>
  lines.some((l) => l.moveRef === moveRef && l.id !== exceptId);

const clamp = (n: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, Math.trunc(Number.isFinite(n) ? n : hi)));

function newLine(card: Card, fields: Partial<CardLine>): CardLine {
  return { id: makeId("line"), cardId: card.id, text: "", pinned: false, order: 0, ...fields };
}

function moveLine(card: Card, move: LineMove, pinned = false): CardLine {
  const line = newLine(card, { text: move.text, moveRef: move.moveRef, pinned });
  if (move.cmd !== undefined) line.cmd = move.cmd;
  return line;
}

// ---------------------------------------------------------------- quick-check and My Focus order

type OrderField = "qcOrder" | "focusOrder";

/** Pinned (or focused) ids card by card, lines before summary items, sorted by the stored order. */
export function orderedIds(sheet: Sheet, field: OrderField): string[] {
  const flag = field === "qcOrder" ? "pinned" : "focused";
  const ids: string[] = [];
  for (const c of sheet.cards ?? []) {
    for (const l of c.lines ?? []) if (l[flag]) ids.push(l.id);
    for (const it of summaryItemsOf(c)) if (it[flag]) ids.push(it.id);
  }
  const stored = Array.isArray(sheet[field]) ? (sheet[field] as unknown[]) : [];
  const rank = new Map<string, number>();
  stored.forEach((id, i) => {
    if (typeof id === "string" && !rank.has(id)) rank.set(id, i);
  });
  return ids
    .map((id, i) => ({ id, i, r: rank.get(id) ?? Infinity }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map((x) => x.id);
}

function appendToOrder(sheet: Sheet, field: OrderField, id: string): Sheet {
  const list = orderedIds(sheet, field).filter((x) => x !== id);
  list.push(id);
  return { ...sheet, [field]: list };
}

// ---------------------------------------------------------------- line operations

export function addLine(sheet: Sheet, cardId: string, afterLineId?: string): Outcome<string | null> {
  const card = findCard(sheet, cardId);
  if (!card) return none(null);
  const lines = linesOf(card);
  const line = newLine(card, {});
  const at = afterLineId ? lines.findIndex((l) => l.id === afterLineId) : -1;
  lines.splice(at >= 0 ? at + 1 : lines.length, 0, line);
  return { sheet: withLines(sheet, card, lines), result: line.id };
}

export function addMoveLine(sheet: Sheet, cardId: string, move: LineMove, beforeLineId?: string): Outcome<{ lineId: string } | "dup" | null> {
  const card = findCard(sheet, cardId);
  if (!card) return none(null);
  const lines = linesOf(card);
  if (hasMove(lines, move.moveRef)) return none("dup");
  const line = moveLine(card, move);
  const at = beforeLineId ? lines.findIndex((l) => l.id === beforeLineId) : -1;
  lines.splice(at >= 0 ? at : lines.length, 0, line);
  return { sheet: withLines(sheet, card, lines), result: { lineId: line.id } };
}

export function addMoveLines(sheet: Sheet, cardId: string, moves: readonly LineMove[]): Outcome<CardLine[]> {
  const card = findCard(sheet, cardId);
  if (!card) return none([]);
  const lines = linesOf(card);
  const created: CardLine[] = [];
  for (const m of moves) {
    if (hasMove(lines, m.moveRef)) continue;
    const line = moveLine(card, m);
    lines.push(line);
    created.push(line);
  }
  if (!created.length) return none([]);
  const next = withLines(sheet, card, lines);
  const stored = new Map((findCard(next, cardId)!.lines ?? []).map((l) => [l.id, l]));
  return { sheet: next, result: created.map((l) => stored.get(l.id)!) };
}

export function addPinnedMoveLine(sheet: Sheet, cardId: string, move: LineMove): Outcome<{ lineId: string } | "dup" | null> {
  const card = findCard(sheet, cardId);
  if (!card) return none(null);
  const lines = linesOf(card);
  if (hasMove(lines, move.moveRef)) return none("dup");
  const line = moveLine(card, move, true);
  lines.push(line);
  return { sheet: appendToOrder(withLines(sheet, card, lines), "qcOrder", line.id), result: { lineId: line.id } };
}

export function pinMoveExclusive(sheet: Sheet, moveId: string): Outcome<"ok" | "none"> {
  const all = byOrder(sheet.cards ?? []).flatMap((c) => linesOf(c).filter((l) => l.moveRef === moveId));
  if (!all.length) return none("none");
  const keep = all.find((l) => l.pinned) ?? all[0];
  const wasPinned = !!keep.pinned;
  let changed = !wasPinned;
  const cards = (sheet.cards ?? []).map((c) => {
    if (!(c.lines ?? []).some((l) => l.moveRef === moveId)) return c;
    const lines = (c.lines ?? []).map((l) => {
      if (l.moveRef !== moveId) return l;
      const pinned = l.id === keep.id;
      if (!!l.pinned === pinned) return l;
      changed = true;
      return { ...l, pinned };
    });
    return { ...c, lines };
  });
  if (!changed) return none("ok");
  let next: Sheet = { ...sheet, cards };
  if (!wasPinned) next = appendToOrder(next, "qcOrder", keep.id);
  return { sheet: next, result: "ok" };
}

export function setLineMove(sheet: Sheet, cardId: string, lineId: string, move: LineMove): Outcome<"ok" | "dup" | null> {
  const card = findCard(sheet, cardId);
  const lines = card ? linesOf(card) : [];
  const i = lines.findIndex((l) => l.id === lineId);
  if (!card || i < 0) return none(null);
  if (hasMove(lines, move.moveRef, lineId)) return none("dup");
  const line: CardLine = { ...lines[i], text: move.text, moveRef: move.moveRef };
  if (move.cmd !== undefined) line.cmd = move.cmd;
  else delete line.cmd;
  lines[i] = line;
  return { sheet: withLines(sheet, card, lines), result: "ok" };
}

export function updateLineText(sheet: Sheet, cardId: string, lineId: string, text: string): Outcome<void> {
  const card = findCard(sheet, cardId);
  const line = card?.lines?.find((l) => l.id === lineId);
  if (!card || !line || line.text === text) return none(undefined);
  return { sheet: withLines(sheet, card, linesOf(card).map((l) => (l.id === lineId ? { ...l, text } : l))), result: undefined };
}

function setItemFlag(
  sheet: Sheet,
  cardId: string,
  id: string,
  flag: "pinned" | "focused",
  on: boolean | undefined,
): Outcome<void> {
  const card = findCard(sheet, cardId);
  if (!card) return none(undefined);
  const flip = <T extends CardLine | SummaryItem>(x: T): T | null => {
    const want = on ?? !x[flag];
    if (!!x[flag] === want) return null;
    const out = { ...x };
    if (flag === "pinned") out.pinned = want;
    else if (want) out.focused = true;
    else delete out.focused;
    return out;
  };
  const field: OrderField = flag === "pinned" ? "qcOrder" : "focusOrder";
  const line = (card.lines ?? []).find((l) => l.id === id);
  if (line) {
    const next = flip(line);
    if (!next) return none(undefined);
    let out = withCard(sheet, { ...card, lines: (card.lines ?? []).map((l) => (l.id === id ? next : l)) });
    if (next[flag]) out = appendToOrder(out, field, id);
    return { sheet: out, result: undefined };
  }
  const items = summaryItemsOf(card);
  const item = items.find((it) => it.id === id);
  if (!item) return none(undefined);
  const next = flip(item);
  if (!next) return none(undefined);
  let out = withCard(sheet, { ...card, summaryItems: renumberItems(items.map((it) => (it.id === id ? next : it))) });
  if (next[flag]) out = appendToOrder(out, field, id);
  return { sheet: out, result: undefined };
}

export const togglePin = (sheet: Sheet, cardId: string, id: string) => setItemFlag(sheet, cardId, id, "pinned", undefined);
export const toggleFocus = (sheet: Sheet, cardId: string, id: string, on?: boolean) => setItemFlag(sheet, cardId, id, "focused", on);
export const toggleSummaryPin = (sheet: Sheet, cardId: string, itemId: string) => setItemFlag(sheet, cardId, itemId, "pinned", undefined);

/** Why an item cannot be deleted: the tip key, or null when it can. */
export function deleteBlockedTip(item: { pinned?: boolean; focused?: boolean }): string | null {
  if (item.pinned && item.focused) return "tip.deletePinnedFocused";
  if (item.pinned) return "tip.deletePinned";
  if (item.focused) return "tip.deleteFocused";
  return null;
}

export function deleteLines(sheet: Sheet, cardId: string, lineIds: readonly string[]): Outcome<void> {
  const card = findCard(sheet, cardId);
  if (!card) return none(undefined);
  const drop = new Set(lineIds);
  const gone = (card.lines ?? []).filter((l) => drop.has(l.id) && !deleteBlockedTip(l)).map((l) => l.id);
  if (!gone.length) return none(undefined);
  const left = new Set(gone);
  return {
    sheet: withLines(sheet, card, linesOf(card).filter((l) => !left.has(l.id))),
    result: undefined,
    marks: { lines: gone },
  };
}

export const deleteLine = (sheet: Sheet, cardId: string, lineId: string) => deleteLines(sheet, cardId, [lineId]);

export function restoreLine(sheet: Sheet, cardId: string, line: CardLine, index: number): Outcome<"ok" | "skip"> {
  const card = findCard(sheet, cardId);
  if (!card) return none("skip");
  const lines = linesOf(card);
  if (lines.some((l) => l.id === line.id) || (line.moveRef != null && hasMove(lines, line.moveRef as string))) return none("skip");
  lines.splice(clamp(index, 0, lines.length), 0, { ...line, cardId });
  return { sheet: withLines(sheet, card, lines), result: "ok" };
}

export function restoreLines(sheet: Sheet, cardId: string, add: readonly CardLine[]): Outcome<"ok" | "skip"> {
  const card = findCard(sheet, cardId);
  if (!card) return none("skip");
  const lines = linesOf(card);
  let added = 0;
  for (const l of add) {
    if (lines.some((x) => x.id === l.id) || (l.moveRef != null && hasMove(lines, l.moveRef as string))) continue;
    lines.push({ ...l, cardId });
    added++;
  }
  if (!added) return none("skip");
  return { sheet: withLines(sheet, card, lines), result: "ok" };
}

export function moveLineWithin(sheet: Sheet, cardId: string, lineId: string, beforeLineId?: string): Outcome<void> {
  const card = findCard(sheet, cardId);
  const lines = card ? linesOf(card) : [];
  const i = lines.findIndex((l) => l.id === lineId);
  if (!card || i < 0 || beforeLineId === lineId) return none(undefined);
  const [line] = lines.splice(i, 1);
  const at = beforeLineId ? lines.findIndex((l) => l.id === beforeLineId) : -1;
  lines.splice(at >= 0 ? at : lines.length, 0, line);
  if (lines.every((l, k) => l.order === k)) return none(undefined);
  return { sheet: withLines(sheet, card, lines), result: undefined };
}

function transfer(sheet: Sheet, fromId: string, lineId: string, toId: string, place: (lines: CardLine[]) => number): Outcome<"ok" | "dup" | undefined> {
  if (fromId === toId) return none(undefined);
  const from = findCard(sheet, fromId);
  const to = findCard(sheet, toId);
  const line = from?.lines?.find((l) => l.id === lineId);
  if (!from || !to || !line) return none(undefined);
  const target = linesOf(to);
  if (line.moveRef != null && hasMove(target, line.moveRef as string)) return none("dup");
  target.splice(place(target), 0, { ...line, cardId: toId });
  let next = withLines(sheet, from, linesOf(from).filter((l) => l.id !== lineId));
  next = withLines(next, findCard(next, toId)!, target);
  return { sheet: next, result: "ok" };
}

export function moveLineToCard(sheet: Sheet, fromId: string, lineId: string, toId: string, beforeLineId?: string) {
  return transfer(sheet, fromId, lineId, toId, (lines) => {
    const at = beforeLineId ? lines.findIndex((l) => l.id === beforeLineId) : -1;
    return at >= 0 ? at : lines.length;
  });
}

export function relocateLine(sheet: Sheet, fromId: string, lineId: string, toId: string, index: number): Outcome<"ok" | "skip"> {
  const out = transfer(sheet, fromId, lineId, toId, (lines) => clamp(index, 0, lines.length));
  return out.result === "ok" ? { ...out, result: "ok" } : none("skip");
}

// ---------------------------------------------------------------- card fields and summaries

export function updateCardLabel(sheet: Sheet, cardId: string, label: string, tab: "plan" | "moves"): Outcome<void> {
  const card = findCard(sheet, cardId);
  if (!card) return none(undefined);
  const next: Card = { ...card, label };
  if (!card.tab) next.tab = tab;
  if (next.label === card.label && next.tab === card.tab) return none(undefined);
  return { sheet: withCard(sheet, next), result: undefined };
}

function writeItems(sheet: Sheet, card: Card, items: SummaryItem[]): Sheet {
  return withCard(sheet, { ...card, summaryItems: renumberItems(items) });
}

export function addSummaryItem(
  sheet: Sheet,
  cardId: string,
  afterItemId?: string,
  init: { text?: string; refs?: readonly MoveRef[] } = {},
): Outcome<string | null> {
  const card = findCard(sheet, cardId);
  if (!card) return none(null);
  const items = summaryItemsOf(card);
  const item: SummaryItem = { id: makeId("sum"), text: init.text ?? "", order: 0 };
  if (init.refs?.length) item.refs = [...init.refs];
  const at = afterItemId ? items.findIndex((it) => it.id === afterItemId) : -1;
  items.splice(at >= 0 ? at + 1 : items.length, 0, item);
  return { sheet: writeItems(sheet, card, items), result: item.id };
}

export function updateSummaryItem(sheet: Sheet, cardId: string, itemId: string, text: string, refs?: readonly MoveRef[]): Outcome<void> {
  const card = findCard(sheet, cardId);
  const items = card ? summaryItemsOf(card) : [];
  const item = items.find((it) => it.id === itemId);
  if (!card || !item || typeof item.srcId === "string") return none(undefined);
  const next: SummaryItem = { ...item, text };
  if (refs !== undefined) {
    if (refs.length) next.refs = [...refs];
    else delete next.refs;
  }
  return { sheet: writeItems(sheet, card, items.map((it) => (it.id === itemId ? next : it))), result: undefined };
}

export function deleteSummaryItem(sheet: Sheet, cardId: string, itemId: string): Outcome<"ok" | "refused" | null> {
  const card = findCard(sheet, cardId);
  const items = card ? summaryItemsOf(card) : [];
  const item = items.find((it) => it.id === itemId);
  if (!card || !item) return none(null);
  if (deleteBlockedTip(item)) return none("refused");
  return {
    sheet: writeItems(sheet, card, items.filter((it) => it.id !== itemId)),
    result: "ok",
    marks: { summaryItems: [itemId] },
  };
}

export function moveSummaryItem(sheet: Sheet, cardId: string, itemId: string, targetId: string | null, after: boolean): Outcome<void> {
  const card = findCard(sheet, cardId);
  const items = card ? summaryItemsOf(card) : [];
  const i = items.findIndex((it) => it.id === itemId);
  if (!card || i < 0 || targetId === itemId) return none(undefined);
  const [item] = items.splice(i, 1);
  const t = targetId ? items.findIndex((it) => it.id === targetId) : -1;
  items.splice(t < 0 ? items.length : after ? t + 1 : t, 0, item);
  return { sheet: writeItems(sheet, card, items), result: undefined };
}

export function setCardSize(sheet: Sheet, cardId: string, size: "small" | "large"): Outcome<void> {
  const card = findCard(sheet, cardId);
  if (!card || card.size === size) return none(undefined);
  return { sheet: withCard(sheet, { ...card, size }), result: undefined };
}

// ---------------------------------------------------------------- card list operations

function newCard(sheet: Sheet, label: string, tab?: "plan" | "moves"): Card {
  const cards = sheet.cards ?? [];
  const order = cards.length ? Math.max(...cards.map((c) => (typeof c.order === "number" ? c.order : 0))) + 1 : 0;
  const card: Card = { id: makeId("card"), sheetId: sheet.id, label, size: "small", order, isAux: false, lines: [], createdAt: nowStamp() };
  if (tab) card.tab = tab;
  return card;
}

export function addCard(sheet: Sheet, label = "", tab?: "plan" | "moves"): Outcome<string> {
  const card = newCard(sheet, label, tab);
  return { sheet: { ...sheet, cards: [...(sheet.cards ?? []), card] }, result: card.id };
}

export function addCardWithMove(sheet: Sheet, label: string, move: LineMove, tab?: "plan" | "moves"): Outcome<string> {
  const card = newCard(sheet, label, tab);
  card.lines = [moveLine(card, move)];
  return { sheet: { ...sheet, cards: [...(sheet.cards ?? []), card] }, result: card.id };
}

export function addCardWithPinnedMove(sheet: Sheet, label: string, move: LineMove, tab?: "plan" | "moves"): Outcome<{ cardId: string; lineId: string }> {
  const card = newCard(sheet, label, tab);
  const line = moveLine(card, move, true);
  card.lines = [line];
  const next = appendToOrder({ ...sheet, cards: [...(sheet.cards ?? []), card] }, "qcOrder", line.id);
  return { sheet: next, result: { cardId: card.id, lineId: line.id } };
}

export function addCardFromRow(sheet: Sheet, label: string, fromId: string, lineId: string, tab?: "plan" | "moves"): Outcome<string | null> {
  const from = findCard(sheet, fromId);
  const line = from?.lines?.find((l) => l.id === lineId);
  if (!from || !line) return none(null);
  const card = newCard(sheet, label, tab);
  card.lines = [{ ...line, cardId: card.id, order: 0 }];
  const next = withLines(sheet, from, linesOf(from).filter((l) => l.id !== lineId));
  return { sheet: { ...next, cards: [...(next.cards ?? []), card] }, result: card.id };
}

export function deleteCard(sheet: Sheet, cardId: string): Outcome<void> {
  const card = findCard(sheet, cardId);
  if (!card) return none(undefined);
  const marks: DeletionMarks = { cards: [cardId] };
  if (typeof card.summary === "string" && card.summary.trim() !== "") marks.cardSummariesAdd = [String(card.label ?? "").trim()];
  return { sheet: { ...sheet, cards: (sheet.cards ?? []).filter((c) => c.id !== cardId) }, result: undefined, marks };
}

export function applyLayout(sheet: Sheet, items: ReadonlyArray<{ id: string; x: number; y: number }>, columns: number, reorder: boolean): Outcome<void> {
  const at = new Map(items.map((it) => [it.id, { x: it.x, y: it.y }]));
  const rank = new Map(
    [...items].sort((a, b) => a.y - b.y || a.x - b.x).map((it, i) => [it.id, i] as const),
  );
  let changed = false;
  const cards = (sheet.cards ?? []).map((c) => {
    const p = at.get(c.id);
    if (!p) return c;
    changed = true;
    const next: Card = { ...c, posByCols: { ...(c.posByCols as object | undefined), [String(columns)]: p } };
    if (columns === 4) next.pos = p;
    if (reorder) next.order = rank.get(c.id)!;
    return next;
  });
  return changed ? { sheet: { ...sheet, cards }, result: undefined } : none(undefined);
}
