// Player-name similarity and id detection for OCR reads of the name areas.

const JP_CHAR = "\\u3040-\\u309F\\u30A0-\\u30FF\\p{Script=Han}ー々〆〇・。、「」";
const SPACE_BETWEEN_JP = new RegExp(`(?<=[${JP_CHAR}])[ \\t\\n\\r\\f\\v\\u3000]+(?=[${JP_CHAR}])`, "gu");

/** OCR puts blanks between Japanese characters that the name never had; drop those, then trim. */
export function normalizeName(text: string): string {
  return text.replace(SPACE_BETWEEN_JP, "").trim();
}

const LOOKALIKE: Record<string, string> = {
  а: "a", с: "c", е: "e", о: "o", р: "p", х: "x", у: "y", к: "k", м: "m", т: "t", н: "h", в: "b",
};
const LOOKALIKE_RE = /[асеорхукмтнв]/g;

export function foldName(text: string): string {
  return text.normalize("NFKC").toLowerCase().replace(/[\s|]+/gu, "");
}

export function foldLookalike(folded: string): string {
  return folded.replace(LOOKALIKE_RE, (c) => LOOKALIKE[c]);
}

/** Levenshtein distance over code point arrays. */
export function levenshtein(a: readonly string[], b: readonly string[]): number {
  if (a.length === 0) return b.length;
  if (b.length === 0) return a.length;
  let prev = new Array<number>(b.length + 1);
  let cur = new Array<number>(b.length + 1);
  for (let j = 0; j <= b.length; j++) prev[j] = j;
  for (let i = 1; i <= a.length; i++) {
    cur[0] = i;
    const ai = a[i - 1];
    for (let j = 1; j <= b.length; j++) {
      const cost = ai === b[j - 1] ? 0 : 1;
      const v = Math.min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost);
      cur[j] = v;
    }
    [prev, cur] = [cur, prev];
  }
  return prev[b.length];
}

function ratio(read: string[], name: string[]): number {
  const longer = Math.max(read.length, name.length);
  return longer === 0 ? 0 : 1 - levenshtein(read, name) / longer;
}

/** 0..1; also tries the read without its first character, which OCR often adds from the frame edge. */
export function nameSimilarity(read: string, name: string): number {
  const plainRead = foldName(read);
  const plainName = foldName(name);
  let best = 0;
  for (const [r, n] of [
    [plainRead, plainName],
    [foldLookalike(plainRead), foldLookalike(plainName)],
  ]) {
    if (!n) continue;
    const rc = Array.from(r);
    const nc = Array.from(n);
    best = Math.max(best, ratio(rc, nc), ratio(rc.slice(1), nc));
  }
  return best;
}

export interface NameCandidate {
  key: string;
  names: readonly string[];
  weakNames?: readonly string[];
}

export interface NameMatch {
  key: string;
  name: string;
  score: number;
}

export const AMBIGUITY_MARGIN = 0.15;
// Differences such as 0.95 − 0.80 land a hair under 0.15 in binary floating point.
const MARGIN_EPSILON = 1e-9;

function threshold(name: string, weak: boolean): number {
  const short = Array.from(foldName(name)).length <= 5;
  if (weak) return short ? 0.9 : 0.7;
  return short ? 0.75 : 0.5;
}

export function matchName(reads: readonly string[], candidates: readonly NameCandidate[]): NameMatch | null {
  const rs = reads.filter((r) => typeof r === "string" && r.trim() !== "");
  if (rs.length === 0) return null;
  const scored = candidates.map((c) => {
    let any = 0;
    let pass: { name: string; score: number } | null = null;
    const lists: [readonly string[], boolean][] = [
      [c.names ?? [], false],
      [c.weakNames ?? [], true],
    ];
    for (const [list, weak] of lists) {
      for (const name of list) {
        if (typeof name !== "string" || name.trim() === "") continue;
        let s = 0;
        for (const r of rs) s = Math.max(s, nameSimilarity(r, name));
        if (s > any) any = s;
        if (s >= threshold(name, weak) && (!pass || s > pass.score)) pass = { name, score: s };
      }
    }
    return { c, any, pass };
  });
  let winner = -1;
  for (let i = 0; i < scored.length; i++) {
    const p = scored[i].pass;
    if (p && (winner < 0 || p.score > scored[winner].pass!.score)) winner = i;
  }
  if (winner < 0) return null;
  let runnerUp = 0;
  scored.forEach((s, i) => {
    if (i !== winner && s.any > runnerUp) runnerUp = s.any;
  });
  const win = scored[winner];
  if (win.pass!.score - runnerUp < AMBIGUITY_MARGIN - MARGIN_EPSILON) return null;
  return { key: win.c.key, name: win.pass!.name, score: win.pass!.score };
}

// --- ids shown in the name area ---------------------------------------------------------------

const STEAM_RE = /^7656119\d{10}$/;
const TEKKEN_ID_RE =
  /^([A-Za-z0-9]{4})[-‐‑‒–—―−ー－]([A-Za-z0-9]{4})[-‐‑‒–—―−ー－]([A-Za-z0-9]{4})$/u;

/** A 17-digit Steam id, white space ignored; the id itself or null. */
export function steamIdOf(text: string): string | null {
  if (typeof text !== "string") return null;
  const t = text.replace(/\s+/gu, "");
  return STEAM_RE.test(t) ? t : null;
}

/** An on-screen TEKKEN id (three groups of four joined by a dash) as its 12 characters, or null. */
export function tekkenIdOf(text: string): string | null {
  if (typeof text !== "string") return null;
  const t = text.replace(/\s+/gu, "").normalize("NFKC");
  const m = TEKKEN_ID_RE.exec(t);
  return m ? m[1] + m[2] + m[3] : null;
}

/** At least 12 digits: looks like an id rather than a name. */
export function isIdLike(text: string): boolean {
  if (typeof text !== "string") return false;
  let digits = 0;
  for (const ch of text.normalize("NFKC")) if (ch >= "0" && ch <= "9" && ++digits >= 12) return true;
  return false;
}
