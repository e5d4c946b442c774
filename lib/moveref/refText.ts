// The mechanics every text with move references shares: which refs it keeps, how it is cut into
// drawn tokens, where a click or caret lands, how a dragged move goes in, and Backspace on a name.

import { addRef, pruneRefs, renderRefs, snapCaret, type RefSegment } from "../framedata/moveRefs";
import type { MoveRef } from "../framedata/types";
import { MOVE_TYPE, readMoveDrag } from "../framedata/dragPayload";

export type { MoveRef, RefSegment };
/** A caret inside a referenced name moves to the nearer end of it, ties to the start. */
export { snapCaret };

export interface RefText {
  text: string;
  refs: MoveRef[];
}

/** The refs whose name still occurs in the text, in their order. */
export const keepRefs = (text: string, refs: readonly MoveRef[] | null | undefined): MoveRef[] => pruneRefs(text, refs);

/** Every ref with that name flips between showing its command and its name. */
export function toggleDisplay(refs: readonly MoveRef[], name: string): MoveRef[] {
  return refs.map((r) => (r.name === name ? { ...r, show: r.show === "cmd" ? "name" : "cmd" } : r));
}

/** The drawn tokens of a text: plain runs and ref occurrences, each with its source offset. */
export const tokensOf = (text: string, refs: readonly MoveRef[] | null | undefined): RefSegment[] => renderRefs(text, refs);

/** Offset of a click: inside a plain run the clicked character, on a ref its start left of the centre, else its end. */
export function offsetOfClick(seg: RefSegment, charIndex: number, leftOfCentre: boolean): number {
  if (seg.kind === "ref") return leftOfCentre ? seg.start : seg.start + seg.text.length;
  return seg.start + Math.max(0, Math.min(seg.text.length, charIndex));
}

export interface InsertableMove {
  id: string;
  /** The move's display name in the user's language, when it has one. */
  name?: string;
  cmd?: string;
}

const WHITE = /\s/u; // includes U+3000 IDEOGRAPHIC SPACE

/**
 * Inserts a move at `at` (clamped; the end when absent): its name, else its command, with one space
 * before unless at the start or after white space, and one after unless at the end or before white space.
 */
export function insertMove(value: RefText, move: InsertableMove, at?: number): RefText & { caret: number } {
  const { text } = value;
  const p = Math.max(0, Math.min(text.length, at ?? text.length));
  const name = move.name || move.cmd || "";
  if (!name) return { text, refs: keepRefs(text, value.refs), caret: p };
  const before = text.slice(0, p);
  const after = text.slice(p);
  const lead = p === 0 || WHITE.test(before.slice(-1)) ? "" : " ";
  const trail = after === "" || WHITE.test(after[0]) ? "" : " ";
  const next = before + lead + name + trail + after;
  const ref: MoveRef = { id: move.id, name };
  if (move.cmd) ref.cmd = move.cmd;
  const refs = keepRefs(next, addRef(value.refs, ref));
  return { text: next, refs, caret: p + lead.length + name.length + trail.length };
}

/** Backspace at a collapsed caret right after a referenced name removes the whole (longest) name; null otherwise. */
export function backspaceRef(value: RefText, caret: number): (RefText & { caret: number }) | null {
  const before = value.text.slice(0, caret);
  let best = "";
  for (const r of keepRefs(value.text, value.refs)) if (r.name.length > best.length && before.endsWith(r.name)) best = r.name;
  if (!best) return null;
  const text = before.slice(0, before.length - best.length) + value.text.slice(caret);
  return { text, refs: keepRefs(text, value.refs), caret: caret - best.length };
}

export const FOLD_LINES = 4;

/** A read-only text folds to n lines when it has more than n lines or more than 21 × n characters. */
export function shouldFold(text: string, lines = FOLD_LINES): boolean {
  return text.split("\n").length > lines || [...text].length > 21 * lines;
}

export type CounterState = { kind: "hidden" } | { kind: "remaining"; left: number } | { kind: "reached"; limit: number };

/** The length counter: hidden below 90 % of the limit, then the characters left, then the limit reached. */
export function counterState(length: number, limit: number): CounterState {
  if (length < limit * 0.9) return { kind: "hidden" };
  if (length >= limit) return { kind: "reached", limit };
  return { kind: "remaining", left: limit - length };
}

export interface KeyLike {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  keyCode?: number;
  isComposing?: boolean;
}

/** Ctrl+Enter (⌘+Enter) moves to the next note, never while an input method is composing. */
export function isNextNoteKey(ev: KeyLike): boolean {
  return ev.key === "Enter" && !!(ev.ctrlKey || ev.metaKey) && !ev.isComposing && ev.keyCode !== 229;
}

export function isAppleSystem(nav: { platform?: string; userAgent?: string } | undefined = globalThis.navigator): boolean {
  const s = `${nav?.platform ?? ""} ${nav?.userAgent ?? ""}`;
  return /Mac|iPhone|iPad|iPod/.test(s);
}

/** The drag payload type a move carries from the palette to a text. */
export const MOVE_DRAG_TYPE = MOVE_TYPE;

/** The dragged move (or a dragged line that refers to one), with its text as the name to insert. */
export function readDraggedMove(data: { getData(type: string): string } | null | undefined): InsertableMove | null {
  const m = readMoveDrag(data);
  return m ? { id: m.id, name: m.text || undefined, cmd: m.cmd || undefined } : null;
}
