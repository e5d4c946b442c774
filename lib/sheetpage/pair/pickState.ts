// Pick mode as a pure transition: a move chosen in the move search waits for a target card, the
// selection follows the tab and the arrow keys, and a press or a tap decides where it goes. The
// runtime (usePickMode.ts) keeps the state, reads the cards' boxes and places the move.

import type { PageMove } from "../sheetPageApi";
import { moveSelection, WATCH_KEY, type TargetBox } from "../pickMode";

export interface PickState {
  move: PageMove & { text: string };
  /** The selected card, or null for the Moves to Watch target. */
  selected: string | null;
}

export type PickEvent =
  /** A move was chosen: the card placed into last is selected while the tab shows it, else the first. */
  | { type: "start"; move: PageMove & { text: string }; order: readonly string[]; lastPlaced: string | null }
  | { type: "cancel" }
  /** The other card tab came to the front; `order` is its reading order. */
  | { type: "tab"; order: readonly string[] }
  | { type: "arrow"; boxes: readonly TargetBox[]; dir: "left" | "right" | "up" | "down" };

export function pickStep(state: PickState | null, ev: PickEvent): PickState | null {
  switch (ev.type) {
    case "start":
      return { move: ev.move, selected: ev.lastPlaced && ev.order.includes(ev.lastPlaced) ? ev.lastPlaced : ev.order[0] ?? null };
    case "cancel":
      return null;
    case "tab":
      return state ? { ...state, selected: ev.order[0] ?? null } : state;
    case "arrow":
      return state ? { ...state, selected: moveSelection(ev.boxes, state.selected, ev.dir) } : state;
  }
}

/** The card a placement goes into: the target while the tab shows it, else none (its Moves to Watch card). */
export const placeTarget = (target: string | null, tabCardIds: readonly string[]): string | undefined =>
  target && tabCardIds.includes(target) ? target : undefined;

/** What a badge key places into: null for the Moves to Watch key, the badge's card, or undefined for no badge. */
export function badgeTarget(badges: ReadonlyMap<string, string>, key: string): string | null | undefined {
  if (key === WATCH_KEY) return null;
  return [...badges.entries()].find(([, k]) => k === key)?.[0];
}

/** A pointer press or release as pick mode reads it. */
export interface PickPointer {
  pointerType: string;
  x: number;
  y: number;
  /** Inside the pick banner. */
  onBanner: boolean;
  /** The card under the pointer. */
  cardId: string | null;
}

export interface PickDown {
  x: number;
  y: number;
  id: string | null;
}

/** A press while a move waits: a mouse press anywhere but the banner ends pick mode; touch and pen remember where they went down. */
export function pickPress(p: PickPointer): "cancel" | PickDown | null {
  if (p.onBanner) return null;
  if (p.pointerType === "mouse") return "cancel";
  return { x: p.x, y: p.y, id: p.cardId };
}

/** The card a touch or pen release places into: the card it went down on, when it moved 10 px at most. */
export function pickRelease(down: PickDown, p: PickPointer): string | null {
  const moved = Math.hypot(p.x - down.x, p.y - down.y);
  return moved <= 10 && down.id ? down.id : null;
}
