// The rules of the move detail card that turn frame data into what it shows, and where it goes.
// Pure functions only; the components read the store and hand the values in.

import type { HitState, HitStateName, MoveRecord } from "../../framedata/types";
import { tagLabel, type Lang } from "../../texts/texts";
import { TAG_LABELS } from "../../texts/tables";
import type { DetailToken } from "../../framedata/commandNotation";

// ---------------------------------------------------------------- hit states

/** A hit text's state: "+14a" knocks down, "+15a" and more launches, a `d` always knocks down. */
export function hitStateFromFrames(text: string | null | undefined): "浮き" | "ダウン" | null {
  const m = /^[+\-±]?(\d+)([a-z])?/.exec(String(text ?? "").trim());
  if (!m || !m[2]) return null;
  if (m[2] === "a") return Number(m[1]) < 15 ? "ダウン" : "浮き";
  if (m[2] === "d") return "ダウン";
  return null;
}

const STATE_LABELS: Record<HitStateName, Record<Lang, string>> = {
  浮き: { ja: "浮き", en: "Launch", ko: "띄움" },
  ダウン: { ja: "ダウン", en: "Down", ko: "다운" },
  トルネード: { ja: "トルネード", en: "Tornado", ko: "토네이도" },
};

export function hitStateLabel(state: string, lang: Lang): string {
  return Object.hasOwn(STATE_LABELS, state) ? STATE_LABELS[state as HitStateName][lang] : state;
}

const firstNumber = (text: string): number | null => {
  const m = /[-+±]?\d+/.exec(text);
  return m ? Number(m[0].replace("±", "")) : null;
};

export const DASH = "—";

export interface ResultLine {
  hit: { text: string; state: boolean };
  /** Null in Street Fighter 6, which has no counter-hit column of its own here. */
  ch: { text: string; state: boolean } | null;
}

/**
 * The hit and counter-hit texts: a stored state wins over what the frame text says; a counter hit
 * that says nothing new (same state, or same number without a state) shows a dash.
 */
export function resultLine(move: Pick<MoveRecord, "hit" | "ch">, stored: HitState | undefined, lang: Lang, tekken8 = true): ResultLine {
  const nh = stored?.nh ?? hitStateFromFrames(move.hit);
  const chState = stored?.ch ?? hitStateFromFrames(move.ch);
  const hitText = (move.hit ?? "").trim();
  const hit = nh ? { text: hitStateLabel(nh, lang), state: true } : { text: hitText || DASH, state: false };
  if (!tekken8) return { hit, ch: null };
  const chText = (move.ch ?? "").trim();
  let ch: { text: string; state: boolean };
  if (chState && chState !== nh) ch = { text: hitStateLabel(chState, lang), state: true };
  else if (!chState && chText !== "" && firstNumber(chText) !== firstNumber(hitText)) ch = { text: chText, state: false };
  else ch = { text: DASH, state: false };
  return { hit, ch };
}

// ---------------------------------------------------------------- the move page on TekkenDocs

/** Characters a URL parser would not keep as part of a path; written as escapes rather than dropped. */
const PATH_BREAKERS: Readonly<Record<string, string>> = {
  ":": "%3A",
  "#": "%23",
  "?": "%3F",
  '"': "%22",
  "<": "%3C",
  ">": "%3E",
  "`": "%60",
  "{": "%7B",
  "}": "%7D",
  "\\": "%5C",
};

/**
 * The page path of a move on TekkenDocs: `/t8/<character>/<command>` from `td` when the record has
 * one (an empty `td` means the site has no page), else `cmd`, without `/`, `+` and blanks.
 */
export function tekkenDocsPath(characterId: string, move: Pick<MoveRecord, "cmd" | "td">): string | null {
  const raw = move.td !== undefined ? move.td : move.cmd;
  if (!characterId || typeof raw !== "string" || raw === "") return null;
  const cmd = raw.replace(/[/+\s]/gu, "").replace(/[:#?"<>`{}\\]/g, (c) => PATH_BREAKERS[c]);
  return cmd === "" ? null : `/t8/${characterId}/${cmd}`;
}

export type MovePageButton = { kind: "video" | "info"; url: string } | { kind: "none" } | null;

/** Play button with a clip, info button without; a disabled button when TEKKEN 8 has no page; nothing elsewhere. */
export function movePageButton(characterId: string | null, move: Pick<MoveRecord, "cmd" | "td" | "video">, base: string, tekken8 = true): MovePageButton {
  if (!tekken8) return null;
  const path = characterId ? tekkenDocsPath(characterId, move) : null;
  if (!path) return { kind: "none" };
  const url = base.replace(/\/+$/, "") + path;
  return { kind: move.video ? "video" : "info", url };
}

// ---------------------------------------------------------------- the header

const KANJI = /\p{Script=Han}/u;

/** The name with its reading in full-width brackets, only after a Japanese name with a kanji. */
export function nameWithReading(name: string, reading: string | undefined, lang: Lang): { name: string; reading: string | null } {
  if (lang !== "ja" || !reading || !KANJI.test(name) || reading === name) return { name, reading: null };
  return { name, reading: `（${reading}）` };
}

// ---------------------------------------------------------------- tag chips

/** Record tags the card shows: the label table's codes and every Street Fighter 6 tag. */
export const CARD_TAG_CODES: readonly string[] = ["bbr", "chp", "elb", "hb", "he", "hs", "hom", "jf", "kne", "pc", "shd", "trn", "wpn"];

const isCardTag = (code: string) => CARD_TAG_CODES.includes(code) || (code.startsWith("s6") && Object.hasOwn(TAG_LABELS, code));

/**
 * The chips: each shown record tag's label with its value (a blank between, except 削り in
 * Japanese), then the detail's tag labels; repeats go, and so does a chip another chip extends.
 */
export function tagChips(tags: Readonly<Record<string, string>>, detailTags: readonly string[], lang: Lang): string[] {
  const out: string[] = [];
  for (const [code, value] of Object.entries(tags ?? {})) {
    if (!isCardTag(code)) continue;
    const label = tagLabel(code, lang);
    const v = String(value ?? "").trim();
    out.push(v === "" ? label : code === "chp" && lang === "ja" ? label + v : `${label} ${v}`);
  }
  for (const t of detailTags) if (typeof t === "string" && t.trim() !== "") out.push(t.trim());
  const unique = [...new Set(out)];
  return unique.filter((chip) => !unique.some((other) => other !== chip && other.startsWith(chip) && /^[\s\d]/u.test(other.slice(chip.length))));
}

// ---------------------------------------------------------------- the detail body

export type DetailPiece =
  | { kind: "chip"; token: DetailToken }
  | { kind: "glyphs"; keys: DetailToken[] }
  | { kind: "group"; runs: DetailToken[][] }
  | { kind: "cond"; code: string }
  | { kind: "movelink"; name: string }
  | { kind: "note"; text: string }
  | { kind: "icon"; text: string }
  | { kind: "text"; text: string };

const CHIP_KINDS = new Set(["stance", "cancelstance", "cancelonly", "throwbreak", "powerup", "extension"]);
const isGlyph = (t: DetailToken) => t.kind === "key" || t.kind === "hold";

/** One fragment's tokens as pieces in token order; runs of glyphs and bracket groups already gathered. */
export function piecesOf(tokens: readonly DetailToken[]): DetailPiece[] {
  const out: DetailPiece[] = [];
  let run: DetailToken[] = [];
  let group: DetailToken[][] | null = null;
  const flush = () => {
    if (!run.length) return;
    if (group) group.push(run);
    else out.push({ kind: "glyphs", keys: run });
    run = [];
  };
  for (const tok of tokens) {
    if (isGlyph(tok)) {
      run.push(tok);
      continue;
    }
    // Arrows are not drawn, and do not split a run of keys.
    if (tok.kind === "arrow") continue;
    if (tok.kind === "bracket" && tok.text === "(" && !group) {
      flush();
      group = [];
      continue;
    }
    if (tok.kind === "bracket" && tok.text === ")" && group) {
      flush();
      if (group.length) out.push({ kind: "group", runs: group });
      group = null;
      continue;
    }
    if (group && tok.kind === "text" && /^[\s,、]*$/u.test(tok.text)) {
      flush();
      continue;
    }
    flush();
    if (group) {
      // Anything but keys inside brackets ends the group: its runs stand on their own.
      for (const r of group) out.push({ kind: "glyphs", keys: r });
      group = null;
    }
    if (CHIP_KINDS.has(tok.kind)) out.push({ kind: "chip", token: tok });
    else if (tok.kind === "cond") out.push({ kind: "cond", code: tok.text });
    else if (tok.kind === "movelink") out.push({ kind: "movelink", name: tok.text });
    else if (tok.kind === "note") out.push({ kind: "note", text: tok.text });
    else if (tok.kind === "icon") out.push({ kind: "icon", text: tok.text });
    else if (tok.kind === "text" || tok.kind === "bracket") out.push({ kind: "text", text: tok.text });
  }
  flush();
  if (group) for (const r of group) out.push({ kind: "glyphs", keys: r });
  return out;
}

const FRAGMENT_ORDER: Readonly<Record<string, number>> = { chip: 0, glyphs: 1, group: 1, cond: 2, movelink: 3 };

/**
 * What a fragment draws: one beginning with "(" keeps every piece in order with its text; any other
 * shows its chips, then its glyphs, then its conditions, then its move links, and nothing else.
 */
export function fragmentPieces(fragment: string, tokens: readonly DetailToken[]): DetailPiece[] {
  const pieces = piecesOf(tokens);
  if (fragment.trimStart().startsWith("(")) return pieces.filter((p) => p.kind !== "text" || p.text.trim() !== "");
  return pieces
    .filter((p) => Object.hasOwn(FRAGMENT_ORDER, p.kind))
    .map((p, i) => ({ p, i }))
    .sort((a, b) => FRAGMENT_ORDER[a.p.kind] - FRAGMENT_ORDER[b.p.kind] || a.i - b.i)
    .map((x) => x.p);
}

/** The detail body's fragments: the markup cut at "、". */
export const detailFragments = (body: string): string[] => String(body ?? "").split("、").filter((f) => f.trim() !== "");

/** Up to 8 keys draw as one command; a longer run as separate key boxes. */
export const GLYPH_RUN_MAX = 8;

// ---------------------------------------------------------------- placement

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type Side = "right" | "left" | "below" | "above";

export interface Placement {
  side: Side;
  left: number;
  top: number;
  maxHeight: number;
}

export const EDGE = 8;
export const GAP = 4;
export const MIN_HEIGHT = 80;

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));

/** The side before the card is measured: right of a row left of the window's centre, else left. */
export function preferredSide(row: Rect, windowWidth: number): "right" | "left" {
  return (row.left + row.right) / 2 < windowWidth / 2 ? "right" : "left";
}

/**
 * Where a card of the measured size goes beside a row: the preferred side when it fits there, else
 * the other side, else below, else above, else the larger of those two. In the "fallback" mode a
 * side is used only when the whole card fits the window height.
 */
export function placeCard(
  row: Rect,
  card: { width: number; height: number },
  win: { width: number; height: number },
  mode: "fallback" | undefined = undefined,
): Placement {
  const pref = preferredSide(row, win.width);
  const roomRight = win.width - EDGE - (row.right + GAP);
  const roomLeft = row.left - GAP - EDGE;
  const roomBelow = win.height - EDGE - (row.bottom + GAP);
  const roomAbove = row.top - GAP - EDGE;
  const fullHeight = win.height - 2 * EDGE;
  const sideOk = mode !== "fallback" || card.height <= fullHeight;
  const fits = (s: Side) =>
    s === "right" ? sideOk && card.width <= roomRight
    : s === "left" ? sideOk && card.width <= roomLeft
    : s === "below" ? card.height <= roomBelow
    : card.height <= roomAbove;
  const other = pref === "right" ? "left" : "right";
  const side: Side = fits(pref) ? pref : fits(other) ? other : fits("below") ? "below" : fits("above") ? "above" : roomBelow >= roomAbove ? "below" : "above";
  const maxLeft = win.width - EDGE - card.width;
  if (side === "right" || side === "left") {
    const maxHeight = fullHeight;
    const h = Math.min(card.height, maxHeight);
    const left = side === "right" ? row.right + GAP : row.left - GAP - card.width;
    return { side, left: clamp(left, EDGE, Math.max(EDGE, maxLeft)), top: clamp(row.top, EDGE, Math.max(EDGE, win.height - EDGE - h)), maxHeight };
  }
  const room = side === "below" ? roomBelow : roomAbove;
  const maxHeight = Math.max(MIN_HEIGHT, room);
  const h = Math.min(card.height, maxHeight);
  const top = side === "below" ? row.bottom + GAP : row.top - GAP - h;
  return { side, left: clamp(row.left, EDGE, Math.max(EDGE, maxLeft)), top: Math.max(EDGE, top), maxHeight };
}

/** The first layout, before the card has a size: beside the row on the preferred side. */
export function initialPlacement(row: Rect, win: { width: number; height: number }, width: number): Placement {
  const side = preferredSide(row, win.width);
  const left = side === "right" ? row.right + GAP : row.left - GAP - width;
  return {
    side,
    left: clamp(left, EDGE, Math.max(EDGE, win.width - EDGE - width)),
    top: clamp(row.top, EDGE, Math.max(EDGE, win.height - EDGE - MIN_HEIGHT)),
    maxHeight: win.height - 2 * EDGE,
  };
}

/** The stand-alone card at a screen point: 8 px from the left and top, 344 / 160 px from the right and bottom. */
export function clampStandalone(x: number, y: number, win: { width: number; height: number }): { left: number; top: number } {
  return { left: Math.max(EDGE, Math.min(x, win.width - 344)), top: Math.max(EDGE, Math.min(y, win.height - 160)) };
}

// ---------------------------------------------------------------- sidestep levels

export type StepLevel = "easy" | "ok" | "hard";
export interface StepState {
  l?: StepLevel;
  la?: boolean;
  r?: StepLevel;
  ra?: boolean;
}

/**
 * A press on a level: sets it, or clears it on a second press; an adopted level pressed again
 * becomes the user's own. Any press clears that side's adopted mark.
 */
export function pressStepLevel(step: StepState | null, side: "l" | "r", level: StepLevel): StepState {
  const next: StepState = { ...(step ?? {}) };
  const adoptedKey = side === "l" ? "la" : "ra";
  const wasAdopted = next[adoptedKey] === true;
  if (next[side] === level && !wasAdopted) delete next[side];
  else next[side] = level;
  delete next[adoptedKey];
  return next;
}

/** The most common level of a side; ties go to hard, then ok, then easy; none when nobody rated it. */
export function mostCommonLevel(counts: Partial<Record<StepLevel, number>>): StepLevel | null {
  let best: StepLevel | null = null;
  for (const level of ["hard", "ok", "easy"] as const) {
    const n = counts[level] ?? 0;
    if (n > 0 && (best === null || n > (counts[best] ?? 0))) best = level;
  }
  return best;
}

/** Takes the community's most common level into each side that has neither an own level nor strong tracking. */
export function adoptCommonLevels(
  step: StepState | null,
  counts: { l: Partial<Record<StepLevel, number>>; r: Partial<Record<StepLevel, number>> },
  tracked: { l: boolean; r: boolean },
): StepState {
  const next: StepState = { ...(step ?? {}) };
  for (const side of ["l", "r"] as const) {
    if (next[side] || tracked[side]) continue;
    const level = mostCommonLevel(counts[side]);
    if (!level) continue;
    next[side] = level;
    next[side === "l" ? "la" : "ra"] = true;
  }
  return next;
}
