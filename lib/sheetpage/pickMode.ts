// Pick mode: a move chosen in the move search waits for a target card. The cards of the tab get
// key badges in reading order; keys, arrows and Enter choose where it goes.

export const PICK_KEYS = [..."123456789", ..."QWERTYUIOPZXCVBNMASDFGHJKL"] as const;
export const WATCH_KEY = "0";

/** Badge keys for the cards in reading order: only the first 35 get one. */
export function pickBadges(order: readonly string[]): Map<string, string> {
  const out = new Map<string, string>();
  order.slice(0, PICK_KEYS.length).forEach((id, i) => out.set(id, PICK_KEYS[i]));
  return out;
}

/**
 * The badge a key press means, by its character or its physical key ("Digit3", "KeyQ"), so the
 * keys work whatever the keyboard layout or input method: a badge key, "0", or null.
 */
export function keyOfPress(key: string, code: string): string | null {
  const k = key.length === 1 ? key.toUpperCase() : "";
  if (k === WATCH_KEY || (PICK_KEYS as readonly string[]).includes(k)) return k;
  const m = /^(?:Digit|Numpad)(\d)$/.exec(code) ?? /^Key([A-Z])$/.exec(code);
  if (!m) return null;
  const c = m[1];
  return c === WATCH_KEY || (PICK_KEYS as readonly string[]).includes(c) ? c : null;
}

export interface TargetBox {
  id: string;
  left: number;
  top: number;
  width: number;
  height: number;
}

const ROW_TOLERANCE = 24;

/** Targets in rows: a row holds the boxes whose tops differ from its first by less than 24 px. */
export function targetRows(boxes: readonly TargetBox[]): TargetBox[][] {
  const sorted = [...boxes].sort((a, b) => a.top - b.top || a.left - b.left);
  const rows: TargetBox[][] = [];
  for (const b of sorted) {
    const row = rows.at(-1);
    if (row && b.top - row[0].top < ROW_TOLERANCE) row.push(b);
    else rows.push([b]);
  }
  for (const r of rows) r.sort((a, b) => a.left - b.left);
  return rows;
}

/** The target an arrow key moves the selection to (the same one at an edge). */
export function moveSelection(boxes: readonly TargetBox[], from: string | null, dir: "left" | "right" | "up" | "down"): string | null {
  const rows = targetRows(boxes);
  if (!rows.length) return null;
  const r = rows.findIndex((row) => row.some((b) => b.id === from));
  if (r < 0) return rows[0][0].id;
  const row = rows[r];
  const c = row.findIndex((b) => b.id === from);
  if (dir === "left") return row[Math.max(0, c - 1)].id;
  if (dir === "right") return row[Math.min(row.length - 1, c + 1)].id;
  const next = rows[dir === "up" ? r - 1 : r + 1];
  if (!next) return from;
  const centre = row[c].left + row[c].width / 2;
  let best = next[0];
  for (const b of next) if (Math.abs(b.left + b.width / 2 - centre) < Math.abs(best.left + best.width / 2 - centre)) best = b;
  return best.id;
}
