// The character-overview review: which candidate traits of each character a person keeps, rewrites
// or drops, as values. The page draws them, stores each change at once and hands the decisions over
// as a downloaded file.
import { isObject } from "../framedata/dataSource";

export type ReviewCategory = "core" | "win" | "strength" | "weakness" | "system";
export type ReviewStatus = "pending" | "accepted" | "rewrite" | "rejected";

export const REVIEW_KEY = "toravel.characterInsightReview.v1";
export const ADDITIONS_KEY = "toravel.characterInsightAdditions.v1";

/** Category order on the page, with its heading. */
export const CATEGORIES: ReadonlyArray<{ id: ReviewCategory; label: string }> = [
  { id: "core", label: "キャラの核" },
  { id: "win", label: "主な勝ち方" },
  { id: "strength", label: "強み" },
  { id: "weakness", label: "弱み" },
  { id: "system", label: "固有要素・ヒート" },
];

export const STATUSES: ReadonlyArray<{ id: ReviewStatus; label: string }> = [
  { id: "pending", label: "未確認" },
  { id: "accepted", label: "採用" },
  { id: "rewrite", label: "修正" },
  { id: "rejected", label: "不採用" },
];

export interface ReviewSource {
  id: string;
  label: string;
  /** Empty when the build names no address for the source: shown without a link. */
  href: string;
}

export interface ReviewCandidate {
  id: string;
  characterSlug: string;
  category: ReviewCategory;
  text: string;
  sources: string[];
  note?: string;
  /** Added on this device from the page. */
  added?: boolean;
}

export interface ReviewCharacter {
  slug: string;
  rosterName: string;
  wavuPage: string;
  wavuOriginal: string;
  sources: ReviewSource[];
  items: ReviewCandidate[];
}

export interface ReviewDecision {
  status: ReviewStatus;
  text?: string;
}

const isCategory = (v: unknown): v is ReviewCategory => CATEGORIES.some((c) => c.id === v);
const isStatus = (v: unknown): v is ReviewStatus => STATUSES.some((s) => s.id === v);

/** Stored decisions; an unreadable value, or an entry of an unknown status, counts as none. */
export function readDecisions(text: string | null): Record<string, ReviewDecision> {
  const out: Record<string, ReviewDecision> = {};
  try {
    const v: unknown = JSON.parse(text ?? "");
    if (!isObject(v)) return out;
    for (const [id, d] of Object.entries(v)) {
      if (!isObject(d) || !isStatus(d.status)) continue;
      out[id] = d.status === "rewrite" && typeof d.text === "string" ? { status: d.status, text: d.text } : { status: d.status };
    }
  } catch {
    // unreadable: none
  }
  return out;
}

/** Stored additions; entries without an id, a known category or a text are skipped. */
export function readAdditions(text: string | null): ReviewCandidate[] {
  try {
    const v: unknown = JSON.parse(text ?? "");
    if (!Array.isArray(v)) return [];
    return v.filter(isObject).flatMap((a) =>
      typeof a.id === "string" && a.id && typeof a.characterSlug === "string" && isCategory(a.category) && typeof a.text === "string" && a.text
        ? [{ id: a.id, characterSlug: a.characterSlug, category: a.category, text: a.text, sources: [], added: true }]
        : [],
    );
  } catch {
    return [];
  }
}

export const statusOf = (decisions: Readonly<Record<string, ReviewDecision>>, id: string): ReviewStatus => decisions[id]?.status ?? "pending";

/** The text a candidate ends with: the rewritten text for 修正, else its own. */
export const finalText = (c: ReviewCandidate, decisions: Readonly<Record<string, ReviewDecision>>): string =>
  decisions[c.id]?.status === "rewrite" ? (decisions[c.id]?.text ?? c.text) : c.text;

/** The character's candidates with the ones added for it on this device after its own. */
export const candidatesOf = (ch: ReviewCharacter, additions: readonly ReviewCandidate[]): ReviewCandidate[] => [
  ...ch.items,
  ...additions.filter((a) => a.characterSlug === ch.slug),
];

/** Counts per status over every candidate (added ones included), and the whole. */
export function totals(characters: readonly ReviewCharacter[], additions: readonly ReviewCandidate[], decisions: Readonly<Record<string, ReviewDecision>>) {
  const out: Record<ReviewStatus, number> & { all: number } = { pending: 0, accepted: 0, rewrite: 0, rejected: 0, all: 0 };
  for (const ch of characters)
    for (const c of candidatesOf(ch, additions)) {
      out[statusOf(decisions, c.id)] += 1;
      out.all += 1;
    }
  return out;
}

/** How many of the character's candidates are decided (not pending), of how many. */
export function progressOf(ch: ReviewCharacter, additions: readonly ReviewCandidate[], decisions: Readonly<Record<string, ReviewDecision>>) {
  const list = candidatesOf(ch, additions);
  return { done: list.filter((c) => statusOf(decisions, c.id) !== "pending").length, total: list.length };
}

/** The next or previous character's index, wrapping around at both ends. */
export const stepCharacter = (index: number, by: 1 | -1, count: number): number => (count <= 0 ? 0 : (((index + by) % count) + count) % count);

/** The character's candidates by category in page order; empty categories left out. */
export function grouped(list: readonly ReviewCandidate[]): Array<{ id: ReviewCategory; label: string; items: ReviewCandidate[] }> {
  return CATEGORIES.map((c) => ({ ...c, items: list.filter((x) => x.category === c.id) })).filter((g) => g.items.length > 0);
}

/** The decisions after one change; a candidate set back to pending keeps no record. */
export function decide(decisions: Readonly<Record<string, ReviewDecision>>, c: ReviewCandidate, status: ReviewStatus, text?: string): Record<string, ReviewDecision> {
  const next = { ...decisions };
  if (status === "pending") delete next[c.id];
  else if (status === "rewrite") next[c.id] = { status, text: text ?? decisions[c.id]?.text ?? c.text };
  else next[c.id] = { status };
  return next;
}

/** An id for a candidate added on the page: "custom.", the slug and a random UUID (or time and random digits). */
export function addedId(slug: string, uuid: (() => string) | undefined, now: number, random: () => number): string {
  const tail = uuid ? uuid() : `${now}-${random().toString(36).slice(2, 10)}`;
  return `custom.${slug}.${tail}`;
}

/** The new candidate, or null while its text is blank. */
export function newCandidate(slug: string, category: ReviewCategory, text: string, id: string): ReviewCandidate | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  return { id, characterSlug: slug, category, text: trimmed, sources: [], added: true };
}

/** Stored form of the additions (the `added` mark is implied by the key). */
export const additionsJson = (additions: readonly ReviewCandidate[]): string =>
  JSON.stringify(additions.map(({ id, characterSlug, category, text, sources }) => ({ id, characterSlug, category, text, sources })));

/** The wiki's overview as plain text: link and emphasis markup removed, three entities replaced. */
export function cleanWikiText(text: string): string {
  return text
    .replace(/\[\[([^\]|]*)\|([^\]]*)\]\]/g, "$2")
    .replace(/\[\[([^\]]*)\]\]/g, "$1")
    .replace(/'{2,3}/g, "")
    .replace(/&ndash;/g, "–")
    .replace(/&mdash;/g, "—")
    .replace(/&nbsp;/g, "\u00a0");
}

/** The decisions file the page downloads. */
export function reviewExport(
  characters: readonly ReviewCharacter[],
  additions: readonly ReviewCandidate[],
  decisions: Readonly<Record<string, ReviewDecision>>,
  now: Date,
) {
  const t = totals(characters, additions, decisions);
  return {
    version: 1,
    exportedAt: now.toISOString(),
    totals: { pending: t.pending, accepted: t.accepted, rewrite: t.rewrite, rejected: t.rejected },
    characters: characters.map((ch) => ({
      slug: ch.slug,
      rosterName: ch.rosterName,
      items: candidatesOf(ch, additions).map(({ added: _added, ...c }) => ({ ...c, status: statusOf(decisions, c.id), finalText: finalText(c, decisions) })),
    })),
  };
}
