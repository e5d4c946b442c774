// The broadcast stage's layout: what the toolbar adjusts, how a stored copy is read back, and
// where each area of the 1920 × 1080 stage goes. Pure except for the two store calls at the end.

import { storeReadText, storeWrite } from "../store/localStore";

export const LAYOUT_KEY = "toravel.broadcast.layout.v1";

export const STAGE_W = 1920;
export const STAGE_H = 1080;

export interface BroadcastLayout {
  gameWidth: number;
  commentHeight: number;
  vsPercent: number;
  qcPercent: number;
  textScale: number;
  hiddenCards: string[];
  showVs: boolean;
  showQc: boolean;
  showNotes: boolean;
  showCards: boolean;
  showComment: boolean;
}

export type RangeField = "gameWidth" | "commentHeight" | "vsPercent" | "qcPercent" | "textScale";
export type ShowField = "showVs" | "showQc" | "showNotes" | "showCards" | "showComment";

export interface FieldRange {
  min: number;
  max: number;
  step: number;
}

export const RANGES: Readonly<Record<RangeField, FieldRange>> = {
  gameWidth: { min: 1280, max: 1600, step: 16 },
  commentHeight: { min: 140, max: 600, step: 10 },
  vsPercent: { min: 34, max: 62, step: 1 },
  qcPercent: { min: 28, max: 65, step: 1 },
  textScale: { min: 0.8, max: 1.3, step: 0.05 },
};

export const RANGE_FIELDS: readonly RangeField[] = ["gameWidth", "commentHeight", "vsPercent", "qcPercent", "textScale"];
export const SHOW_FIELDS: readonly ShowField[] = ["showVs", "showQc", "showNotes", "showCards", "showComment"];

export const DEFAULT_LAYOUT: Readonly<BroadcastLayout> = Object.freeze({
  gameWidth: 1536,
  commentHeight: 220,
  vsPercent: 48,
  qcPercent: 43,
  textScale: 1,
  hiddenCards: [],
  showVs: true,
  showQc: true,
  showNotes: true,
  showCards: true,
  showComment: true,
});

// An earlier default comment height; a copy still holding it opens with today's default.
const OLD_COMMENT_HEIGHT = 330;

/**
 * A value the slider can hold: inside the range, on a step from its minimum. Steps are counted in
 * whole numbers so 0.8 + 4 × 0.05 comes back as 1, not 0.9999999.
 */
export function clampToRange(field: RangeField, value: number): number {
  const { min, max, step } = RANGES[field];
  const inside = Math.min(max, Math.max(min, value));
  const steps = Math.round((inside - min) / step);
  const snapped = min + steps * step;
  return Number(Math.min(max, snapped).toFixed(2));
}

/** A stored layout merged over the defaults: numbers clamped, wrong types dropped, unknown keys ignored. */
export function mergeLayout(stored: unknown): BroadcastLayout {
  const out: BroadcastLayout = { ...DEFAULT_LAYOUT, hiddenCards: [] };
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return out;
  const v = stored as Record<string, unknown>;
  for (const f of RANGE_FIELDS) {
    const n = v[f];
    if (typeof n === "number" && Number.isFinite(n)) out[f] = clampToRange(f, n);
  }
  if (v.commentHeight === OLD_COMMENT_HEIGHT) out.commentHeight = DEFAULT_LAYOUT.commentHeight;
  for (const f of SHOW_FIELDS) if (typeof v[f] === "boolean") out[f] = v[f] as boolean;
  if (Array.isArray(v.hiddenCards)) out.hiddenCards = [...new Set(v.hiddenCards.filter((x): x is string => typeof x === "string" && x !== ""))];
  return out;
}

/** The layout kept on this device; an absent or unreadable copy gives the defaults. */
export function readLayout(): BroadcastLayout {
  const text = storeReadText(LAYOUT_KEY);
  if (text === null) return mergeLayout(null);
  try {
    return mergeLayout(JSON.parse(text));
  } catch {
    return mergeLayout(null);
  }
}

export function writeLayout(layout: BroadcastLayout): void {
  try {
    storeWrite(LAYOUT_KEY, JSON.stringify(layout));
  } catch {
    // a storage that refuses the write loses only the layout of this visit
  }
}

// ------------------------------------------------------------------ toolbar changes

export function withRange(layout: BroadcastLayout, field: RangeField, value: number): BroadcastLayout {
  return { ...layout, [field]: clampToRange(field, value) };
}

export function withShow(layout: BroadcastLayout, field: ShowField, on: boolean): BroadcastLayout {
  return { ...layout, [field]: on };
}

export function withCardShown(layout: BroadcastLayout, cardId: string, shown: boolean): BroadcastLayout {
  const rest = layout.hiddenCards.filter((id) => id !== cardId);
  return { ...layout, hiddenCards: shown ? rest : [...rest, cardId] };
}

export const withAllCardsShown = (layout: BroadcastLayout): BroadcastLayout => ({ ...layout, hiddenCards: [] });

// ------------------------------------------------------------------ stage geometry

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface HeaderColumn {
  kind: "qc" | "notes" | "empty";
  /** Share of the row (a flex weight). */
  weight: number;
}

export interface StageGeometry {
  game: Rect;
  header: Rect;
  /** The right column's cards area, null when the cards are hidden. */
  cards: Rect | null;
  /** The comment area, null when hidden. */
  comment: Rect | null;
  /** Mark and versus header in the top row of the header band; versus null when hidden. */
  markWeight: number;
  vsWeight: number | null;
  /** The lower row of the header band: the shown panels, or one empty column. */
  columns: HeaderColumn[];
}

/** Where every area of the stage goes, in stage units. */
export function stageGeometry(layout: BroadcastLayout): StageGeometry {
  const gameH = Math.round((9 * layout.gameWidth) / 16);
  const rightW = STAGE_W - layout.gameWidth;
  const comment = layout.showComment ? { x: layout.gameWidth, y: STAGE_H - layout.commentHeight, w: rightW, h: layout.commentHeight } : null;
  const cardsBottom = comment ? comment.y : STAGE_H;
  const columns: HeaderColumn[] = [];
  if (layout.showQc) columns.push({ kind: "qc", weight: layout.qcPercent });
  if (layout.showNotes) columns.push({ kind: "notes", weight: Math.max(12, 100 - layout.qcPercent) });
  if (columns.length === 0) columns.push({ kind: "empty", weight: 100 });
  return {
    game: { x: 0, y: STAGE_H - gameH, w: layout.gameWidth, h: gameH },
    header: { x: 0, y: 0, w: layout.gameWidth, h: STAGE_H - gameH },
    cards: layout.showCards ? { x: layout.gameWidth, y: 0, w: rightW, h: cardsBottom } : null,
    comment,
    markWeight: layout.showVs ? 100 - layout.vsPercent : 100,
    vsWeight: layout.showVs ? layout.vsPercent : null,
    columns,
  };
}

/** The stage's scale and offset in a window: the smaller ratio, centred. */
export function stageFit(windowW: number, windowH: number): { scale: number; left: number; top: number } {
  const scale = Math.max(0, Math.min(windowW / STAGE_W, windowH / STAGE_H));
  return { scale, left: (windowW - STAGE_W * scale) / 2, top: (windowH - STAGE_H * scale) / 2 };
}

/** "1536 × 864" as the guides write an area's size. */
export const sizeText = (r: Rect): string => `${r.w} × ${r.h}`;
