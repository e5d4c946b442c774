// Matching the names of an `ocr-result` against the build's roster: each line's centre puts it on
// a side (lines in the centre band are skipped), each side keeps its best-scoring line, and the
// group of lines with the best total wins.

import { normalForm } from "../store/nameForm";

export { normalForm };

export interface OcrLineLike {
  text?: unknown;
  x?: unknown;
  w?: unknown;
}

export interface RosterMatch {
  name: string | null;
  score: number;
  text: string;
}

export interface SideMatches {
  left: RosterMatch;
  right: RosterMatch;
}

export const CENTRE_LOW = 0.4;
export const CENTRE_HIGH = 0.6;
export const SIDE_SPLIT = 0.5;
export const BOTH_THRESHOLD = 0.7;
export const OPPONENT_THRESHOLD = 0.85;

function levenshtein(a: string, b: string): number {
  if (a === b) return 0;
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const cur = [i];
    for (let j = 1; j <= b.length; j++) {
      cur[j] = Math.min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    prev = cur;
  }
  return prev[b.length];
}

/** 1 − distance ÷ the longer length (1 when both are empty). */
export function levenshteinScore(a: string, b: string): number {
  const longer = Math.max(a.length, b.length);
  return longer === 0 ? 1 : 1 - levenshtein(a, b) / longer;
}

/** The shorter form (4 characters or more) inside the longer: 0.5 + 0.5 × the length ratio, 0 below a ratio of 0.5. */
export function containmentScore(a: string, b: string): number {
  const [short, long] = a.length <= b.length ? [a, b] : [b, a];
  if (short.length < 4 || !long.includes(short)) return 0;
  const ratio = short.length / long.length;
  return ratio < 0.5 ? 0 : 0.5 + 0.5 * ratio;
}

export interface RosterEntryForm {
  name: string;
  form: string;
}

/**
 * The compare forms of the roster: each English name, then the other names it goes by (`aliases`),
 * all standing for the English name. Street Fighter 6 prints Akuma as GOUKI and M.Bison as VEGA on
 * its versus screen, and the scanner passes the printed name on.
 */
export function rosterForms(names: readonly string[], aliases: (name: string) => readonly string[] = () => []): RosterEntryForm[] {
  const out: RosterEntryForm[] = [];
  for (const name of names) {
    out.push({ name, form: normalForm(name) });
    for (const alias of aliases(name)) {
      const form = normalForm(alias);
      if (form) out.push({ name, form });
    }
  }
  return out;
}

/** The roster name the text is most like; the first wins ties and only scores above 0 count. */
export function bestRosterMatch(text: string, roster: readonly RosterEntryForm[]): RosterMatch {
  const form = normalForm(text);
  if (!form) return { name: null, score: 0, text };
  let best: RosterMatch = { name: null, score: 0, text };
  for (const r of roster) {
    const score = Math.max(levenshteinScore(form, r.form), containmentScore(form, r.form));
    if (score > best.score) best = { name: r.name, score, text };
  }
  return best;
}

/** The groups of an `ocr-result`: a list of lists is one group per element, else one group. */
export function ocrGroups(payload: unknown): OcrLineLike[][] {
  if (!Array.isArray(payload)) return [];
  if (payload.length > 0 && Array.isArray(payload[0])) return payload.filter(Array.isArray) as OcrLineLike[][];
  return [payload as OcrLineLike[]];
}

const none = (): RosterMatch => ({ name: null, score: 0, text: "" });

export function matchGroup(lines: readonly OcrLineLike[], roster: readonly RosterEntryForm[]): SideMatches {
  const out: SideMatches = { left: none(), right: none() };
  let haveLeft = false;
  let haveRight = false;
  for (const line of lines) {
    if (!line || typeof line !== "object") continue;
    const x = typeof line.x === "number" ? line.x : NaN;
    const w = typeof line.w === "number" ? line.w : NaN;
    const centre = x + w / 2;
    if (!Number.isFinite(centre) || (centre > CENTRE_LOW && centre < CENTRE_HIGH)) continue;
    const m = bestRosterMatch(typeof line.text === "string" ? line.text : "", roster);
    if (centre < SIDE_SPLIT) {
      if (!haveLeft || m.score > out.left.score) out.left = m;
      haveLeft = true;
    } else {
      if (!haveRight || m.score > out.right.score) out.right = m;
      haveRight = true;
    }
  }
  return out;
}

/** The group with the highest left + right score (the first on ties). */
export function matchOcrResult(payload: unknown, roster: readonly RosterEntryForm[]): SideMatches {
  let best: SideMatches = { left: none(), right: none() };
  let bestScore = -1;
  for (const group of ocrGroups(payload)) {
    const m = matchGroup(group, roster);
    const s = m.left.score + m.right.score;
    if (s > bestScore) {
      best = m;
      bestScore = s;
    }
  }
  return best;
}
