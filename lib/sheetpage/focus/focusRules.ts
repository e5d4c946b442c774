// The quick check and My Focus as pure rules: the items a sheet shows, chip reordering, the focus
// lists and their folds, the scan request's lifetime, the dock's scan label, and how a community
// move is taken over into a sheet.

import { isStanceLabel } from "../../sheets/catalogue";
import { tabOfCard } from "../../sheets/labels";
import {
  addCardWithMove,
  addMoveLine,
  byOrder,
  linesOf,
  orderedIds,
  summaryItemsOf,
  type LineMove,
  type Outcome,
} from "../../sheets/operations";
import type { MoveRef } from "../../moveref/refText";
import type { Card, CardLine, Sheet, SummaryItem } from "../../store/sheets";
import { matchingCards, type AdoptFlag, type AdoptResult } from "../../sheets/communityCopies";

// ---------------------------------------------------------------- items of a sheet

export interface SheetItem {
  kind: "line" | "summary";
  cardId: string;
  cardLabel: string;
  lineId: string;
  text: string;
  cmd?: string;
  moveRef?: string;
  refs?: MoveRef[];
  showCmd?: boolean;
}

function itemIndex(sheet: Sheet): Map<string, { card: Card; line?: CardLine; item?: SummaryItem }> {
  const at = new Map<string, { card: Card; line?: CardLine; item?: SummaryItem }>();
  for (const card of sheet.cards ?? []) {
    for (const line of card.lines ?? []) at.set(line.id, { card, line });
    for (const item of summaryItemsOf(card)) at.set(item.id, { card, item });
  }
  return at;
}

function itemsBy(sheet: Sheet | null, field: "qcOrder" | "focusOrder"): SheetItem[] {
  if (!sheet) return [];
  const at = itemIndex(sheet);
  const out: SheetItem[] = [];
  for (const id of orderedIds(sheet, field)) {
    const hit = at.get(id);
    if (!hit) continue;
    const base = { cardId: hit.card.id, cardLabel: String(hit.card.label ?? ""), lineId: id };
    if (hit.line) {
      const l = hit.line;
      const it: SheetItem = { kind: "line", ...base, text: typeof l.text === "string" ? l.text : "" };
      if (typeof l.cmd === "string") it.cmd = l.cmd;
      if (typeof l.moveRef === "string") it.moveRef = l.moveRef;
      if (field === "focusOrder") it.showCmd = l.focusShowCmd === true;
      out.push(it);
    } else if (hit.item) {
      const refs = Array.isArray(hit.item.refs) ? (hit.item.refs as MoveRef[]) : [];
      out.push({ kind: "summary", ...base, text: typeof hit.item.text === "string" ? hit.item.text : "", refs });
    }
  }
  return out;
}

/** The quick check of a sheet: its pinned lines and summary items in quick-check order. */
export const quickCheckItems = (sheet: Sheet | null) => itemsBy(sheet, "qcOrder");
/** The My Focus targets of a sheet: its focused lines and summary items in My Focus order. */
export const focusTargets = (sheet: Sheet | null) => itemsBy(sheet, "focusOrder");

// ---------------------------------------------------------------- reordering

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/**
 * Where a chip dragged to (x, y) lands among the chips: the first chip whose top is below the
 * pointer, or that sits on the pointer's row with its centre right of the pointer; else the end.
 */
export function chipDropIndex(chips: readonly Box[], x: number, y: number): number {
  const i = chips.findIndex((c) => c.top > y || (c.top <= y && y <= c.bottom && (c.left + c.right) / 2 > x));
  return i < 0 ? chips.length : i;
}

/** The full id list with `moved` re-inserted before `beforeId` ("" for the end). */
export function reorderedIds(ids: readonly string[], moved: string, beforeId: string): string[] {
  if (moved === beforeId) return ids.slice();
  const out = ids.filter((id) => id !== moved);
  const at = beforeId ? out.indexOf(beforeId) : -1;
  out.splice(at >= 0 ? at : out.length, 0, moved);
  return out;
}

/** Before or after a target row by the pointer's half. */
export function placeByHalf(ids: readonly string[], moved: string, target: string, after: boolean): string[] {
  if (moved === target) return ids.slice();
  const out = ids.filter((id) => id !== moved);
  const at = out.indexOf(target);
  if (at < 0) return ids.slice();
  out.splice(after ? at + 1 : at, 0, moved);
  return out;
}

// ---------------------------------------------------------------- focus items

export interface FocusItem {
  id: string;
  gameId?: string;
  text?: string;
  charId?: string;
  refs?: MoveRef[];
  srcId?: string;
  order?: number;
  archivedAt?: string;
  createdAt?: string;
  updatedAt?: string;
  [field: string]: unknown;
}

const num = (n: unknown) => (typeof n === "number" && Number.isFinite(n) ? n : 0);
const str = (s: unknown) => (typeof s === "string" ? s : "");
export const isBlank = (item: { text?: unknown }) => str(item.text).trim() === "";

/** The common column of a game: open items by order then creation, archived ones newest archive first. */
export function commonFocus(items: readonly FocusItem[], gameId: string): { open: FocusItem[]; archived: FocusItem[] } {
  const mine = items.filter((i) => i.gameId === gameId && i.charId == null);
  const open = mine
    .filter((i) => !i.archivedAt)
    .sort((a, b) => num(a.order) - num(b.order) || str(a.createdAt).localeCompare(str(b.createdAt)));
  const archived = mine
    .filter((i) => !!i.archivedAt)
    .sort((a, b) => str(b.archivedAt || b.createdAt).localeCompare(str(a.archivedAt || a.createdAt)));
  return { open, archived };
}

/** The older per-character items of a character (read-only). */
export function legacyFocus(items: readonly FocusItem[], gameId: string, charId: string | null): FocusItem[] {
  if (!charId) return [];
  return items
    .filter((i) => i.gameId === gameId && i.charId === charId)
    .sort((a, b) => num(a.order) - num(b.order) || str(a.createdAt).localeCompare(str(b.createdAt)));
}

export interface AddPlan {
  /** Empty open items of the column, deleted first. */
  remove: string[];
  /** Items whose order changes to make room. */
  renumber: Array<{ id: string; order: number }>;
  /** The new item's order, or undefined to let the store give the next one. */
  order: number | undefined;
}

/** Adding to the common column: empty open items go first, then the new one after `afterId` or at the end. */
export function planAdd(open: readonly FocusItem[], afterId?: string): AddPlan {
  const remove = open.filter((i) => isBlank(i) && i.id !== afterId).map((i) => i.id);
  const kept = open.filter((i) => !remove.includes(i.id));
  const at = afterId ? kept.findIndex((i) => i.id === afterId) : -1;
  if (at < 0) return { remove, renumber: [], order: undefined };
  const renumber: Array<{ id: string; order: number }> = [];
  kept.forEach((item, i) => {
    const want = i <= at ? i : i + 1;
    if (num(item.order) !== want || typeof item.order !== "number") renumber.push({ id: item.id, order: want });
  });
  return { remove, renumber, order: at + 1 };
}

/** Orders after a drag: only the items whose order changes. */
export function changedOrders(list: readonly FocusItem[], ids: readonly string[]): Array<{ id: string; order: number }> {
  const by = new Map(list.map((i) => [i.id, i]));
  const out: Array<{ id: string; order: number }> = [];
  ids.forEach((id, i) => {
    const item = by.get(id);
    if (item && item.order !== i) out.push({ id, order: i });
  });
  return out;
}

// ---------------------------------------------------------------- the scan request

export const AUTO_OPEN_VALID_MS = 8000;

/** A stored scan request is honoured when it is at most 8 s old. */
export function autoOpenDue(stored: string | null | undefined, now: number): boolean {
  const at = Number(stored);
  if (!stored || !Number.isFinite(at)) return false;
  return now >= at && now - at <= AUTO_OPEN_VALID_MS;
}

// ---------------------------------------------------------------- the dock's scan label

export type Dot = "positive" | "caution" | "accent" | "disabled";

export interface ScanLabelInput {
  autoScan: boolean;
  present: boolean;
  sf6: boolean;
  /** `console` when a capture window is the scan target. */
  scanMode?: string;
  alias?: string;
}

export interface ScanLabel {
  dot: Dot;
  /** Key of the sub-line and the name it names, if any. */
  sub: string;
  name?: string;
}

export function scanLabel({ autoScan, present, sf6, scanMode, alias }: ScanLabelInput): ScanLabel {
  const consoleMode = scanMode === "console";
  const name = consoleMode ? (alias && alias.trim()) || "OBS" : sf6 ? "STREET FIGHTER 6" : undefined;
  if (autoScan && present) return { dot: "positive", sub: "scan.scanning" };
  if (autoScan) return name ? { dot: "caution", sub: "scan.waitingName", name } : { dot: "caution", sub: "scan.waiting" };
  if (present) {
    if (consoleMode) return { dot: "accent", sub: "scan.runningName", name };
    return { dot: "accent", sub: sf6 ? "scan.sf6Running" : "scan.running" };
  }
  return { dot: "disabled", sub: "" };
}

/** The hot key as the dock shows it. */
export function hotkeyLabel(accelerator: unknown): string {
  const a = typeof accelerator === "string" && accelerator.trim() ? accelerator.trim() : "Control+Shift+K";
  return a.replace(/\b(Control|CommandOrControl|CmdOrCtrl|Ctrl)\b/g, "Ctrl");
}

/** Street Fighter 6: the character whose English name matches the scanned one, compared loosely. */
export function sf6CharacterFor<T extends { id: string; nameEn?: string }>(nameEn: string, chars: readonly T[]): T | null {
  const fold = (s: string) => s.toLowerCase().replace(/[^a-z0-9]/g, "");
  const key = fold(nameEn);
  if (!key) return null;
  return chars.find((c) => fold(c.nameEn ?? "") === key) ?? null;
}

// ---------------------------------------------------------------- community moves

function withFlag(sheet: Sheet, cardId: string, lineId: string, flag: AdoptFlag): Sheet {
  const field = flag === "pinned" ? "qcOrder" : "focusOrder";
  const cards = (sheet.cards ?? []).map((c) =>
    c.id !== cardId ? c : { ...c, lines: (c.lines ?? []).map((l) => (l.id === lineId ? { ...l, [flag]: true } : l)) },
  );
  const order = orderedIds(sheet, field).filter((id) => id !== lineId);
  order.push(lineId);
  return { ...sheet, cards, [field]: order };
}

/** Takes a community move into a sheet with the quick-check or My Focus flag. */
export function adoptCommunityMove(sheet: Sheet, label: string, move: LineMove, flag: AdoptFlag): Outcome<AdoptResult> {
  const matches = matchingCards(sheet, label);
  const ofMove = (c: Card) => linesOf(c).filter((l) => l.moveRef === move.moveRef);
  if (matches.some((c) => ofMove(c).some((l) => l[flag]))) return { sheet: null, result: "on" };
  const plans = matches.filter((c) => tabOfCard(c) === "plan");
  const preferred = plans.length ? plans : isStanceLabel(label) ? [] : matches;
  for (const c of preferred) {
    const line = ofMove(c)[0];
    if (line) return { sheet: withFlag(sheet, c.id, line.id, flag), result: "flag" };
  }
  if (preferred.length) {
    const added = addMoveLine(sheet, preferred[0].id, move);
    if (added.sheet && typeof added.result === "object" && added.result) {
      return { sheet: withFlag(added.sheet, preferred[0].id, added.result.lineId, flag), result: "line" };
    }
  }
  const made = addCardWithMove(sheet, label.trim(), move, isStanceLabel(label) ? "plan" : undefined);
  const card = made.sheet!.cards!.find((c) => c.id === made.result)!;
  return { sheet: withFlag(made.sheet!, card.id, card.lines![0].id, flag), result: "card" };
}

/** Clears the flag on every line of that move in the matching cards. */
export function removeCommunityMove(sheet: Sheet, label: string, moveRef: string, flag: AdoptFlag): Outcome<boolean> {
  const hit = new Set(matchingCards(sheet, label).map((c) => c.id));
  let changed = false;
  const cards = (sheet.cards ?? []).map((c) => {
    if (!hit.has(c.id)) return c;
    const lines = (c.lines ?? []).map((l) => {
      if (l.moveRef !== moveRef || !l[flag]) return l;
      changed = true;
      const next = { ...l };
      if (flag === "pinned") next.pinned = false;
      else delete next.focused;
      return next;
    });
    return { ...c, lines };
  });
  return changed ? { sheet: { ...sheet, cards }, result: true } : { sheet: null, result: false };
}

/** Whether the sheet already has that move flagged under a matching card (a checked community row). */
export function hasCommunityMove(sheet: Sheet | null, label: string, moveRef: string, flag: AdoptFlag): boolean {
  if (!sheet) return false;
  return matchingCards(sheet, label).some((c) => (c.lines ?? []).some((l) => l.moveRef === moveRef && !!l[flag]));
}

export { byOrder };

// ---------------------------------------------------------------- community card summaries

/** Clears the flag on every copy of that community summary. */
export function removeCommunitySummary(sheet: Sheet, srcId: string, flag: AdoptFlag): Outcome<boolean> {
  let changed = false;
  const cards = (sheet.cards ?? []).map((c) => {
    if (!summaryItemsOf(c).some((i) => i.srcId === srcId && i[flag])) return c;
    changed = true;
    return { ...c, summaryItems: summaryItemsOf(c).map((i) => (i.srcId === srcId && i[flag] ? { ...i, [flag]: false } : i)) };
  });
  return changed ? { sheet: { ...sheet, cards }, result: true } : { sheet: null, result: false };
}

export function hasCommunitySummary(sheet: Sheet | null, srcId: string, flag: AdoptFlag): boolean {
  return !!sheet && (sheet.cards ?? []).some((c) => summaryItemsOf(c).some((i) => i.srcId === srcId && !!i[flag]));
}
