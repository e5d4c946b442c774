// Pure pieces of the feed pages: relative times, line estimates and card weights, masonry columns,
// pager numbers, the community pages.
import type { Lang } from "../../texts/texts";
import type { FeedItem, FeedKind } from "../rows";

export const COMMUNITY_PAGES: ReadonlyArray<{ path: string; kind: FeedKind; labelKey: string }> = [
  { path: "/newnotes", kind: "move", labelKey: "kind.move" },
  { path: "/matchupnotes", kind: "matchup", labelKey: "kind.matchup" },
  { path: "/keypoints", kind: "summary", labelKey: "kind.summary" },
  { path: "/practicemenu", kind: "practice", labelKey: "kind.practice" },
  { path: "/combos", kind: "combo", labelKey: "kind.combo" },
  { path: "/clips", kind: "clip", labelKey: "kind.clip" },
];

const REL: Record<Lang, { now: string; m: string; h: string; y: string; d: string }> = {
  ja: { now: "たった今", m: "{n}分前", h: "{n}時間前", y: "昨日", d: "{n}日前" },
  en: { now: "just now", m: "{n}m ago", h: "{n}h ago", y: "yesterday", d: "{n}d ago" },
  ko: { now: "방금", m: "{n}분 전", h: "{n}시간 전", y: "어제", d: "{n}일 전" },
};

export function relativeTime(iso: string, lang: Lang, now = Date.now()): string {
  const t = Date.parse(iso);
  const r = REL[lang];
  if (!Number.isFinite(t)) return "";
  const min = Math.floor((now - t) / 60_000);
  if (min < 1) return r.now;
  if (min < 60) return r.m.replace("{n}", String(min));
  const h = Math.floor(min / 60);
  if (h < 24) return r.h.replace("{n}", String(h));
  const d = Math.floor(h / 24);
  return d === 1 ? r.y : r.d.replace("{n}", String(d));
}

const WIDE = /[\u1100-\u115f\u2e80-\u303e\u3041-\u33ff\u3400-\u4dbf\u4e00-\u9fff\ua000-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe6f\uff00-\uff60\uffe0-\uffe6]/;

/** Rows a text takes at `columns` characters a row (wide characters 1, others 0.5), stopping at cap. */
export function estimateLines(text: string, columns: number, cap = Infinity): number {
  let rows = 0;
  for (const line of String(text ?? "").split("\n")) {
    let w = 0;
    for (const ch of line) w += WIDE.test(ch) ? 1 : 0.5;
    rows += Math.max(1, Math.ceil(w / columns));
    if (rows >= cap) return cap;
  }
  return rows;
}

export function cardWeight(item: FeedItem): number {
  const more = (rows: number, max: number) => (rows > max ? 19 : 0);
  switch (item.kind) {
    case "move": {
      const r = estimateLines(item.text ?? "", 33, 5);
      return 114 + 21.6 * Math.min(r, 4) + more(r, 4);
    }
    case "clip":
      // thumbnail row, note line and actions: the same height whatever the text
      return 237.6;
    case "combo": {
      const name = estimateLines(item.name ?? "", 33);
      const recipe = estimateLines(item.recipe ?? "", 33, 5);
      const note = item.note ? estimateLines(item.note, 33, 3) : 0;
      return 84 + (item.starters?.length ? 24 : 0) + 21.8 * name + 25 * Math.min(recipe, 4) + 21 * Math.min(note, 2) + (recipe > 4 || note > 2 ? 19 : 0);
    }
    case "practice": {
      const name = estimateLines(item.name ?? "", 33);
      const memo = item.memo ? estimateLines(item.memo, 33, 5) : 0;
      return 84 + 21.8 * name + 20 * Math.min(memo, 4) + (memo > 4 ? 19 : 0);
    }
    default: {
      const r = estimateLines(item.text ?? item.note ?? "", 33, 5);
      return 76 + 21.6 * Math.min(r, 4) + more(r, 4);
    }
  }
}

/** Two columns when min(1080, width) − 44 leaves room for two 420 px columns and the gap. */
export const columnsFor = (width: number): 1 | 2 => (Math.min(1080, width) - 44 >= 850 ? 2 : 1);

/** Each card to the lighter column (the first on a tie), in list order. */
export function masonry<T>(items: readonly T[], weights: readonly number[], columns: 1 | 2): T[][] {
  if (columns === 1) return [items.slice()];
  const cols: T[][] = [[], []];
  const h = [0, 0];
  items.forEach((it, i) => {
    const c = h[1] < h[0] ? 1 : 0;
    cols[c].push(it);
    h[c] += weights[i] ?? 0;
  });
  return cols;
}

/** Page numbers with "…" for gaps: all up to 7, else 1, the last and the current with neighbours. */
export function pagerItems(page: number, pages: number): Array<number | "…"> {
  if (pages <= 1) return [];
  if (pages <= 7) return Array.from({ length: pages }, (_, i) => i + 1);
  const want = new Set([1, pages, page - 1, page, page + 1].filter((n) => n >= 1 && n <= pages));
  const sorted = [...want].sort((a, b) => a - b);
  const out: Array<number | "…"> = [];
  sorted.forEach((n, i) => {
    if (i && n - sorted[i - 1] > 1) out.push("…");
    out.push(n);
  });
  return out;
}

export type ReportKind = "move" | "matchup" | "cardsummary" | "practice" | "combo" | "clip";

/**
 * The meta lines of a report on another user's item. The item's own text is outside input, so its
 * line breaks become spaces: it must not be able to write meta lines of its own.
 */
export function reportMeta(kind: ReportKind, item: Pick<FeedItem, "id" | "author">, where: string, note: string): string[] {
  const oneLine = (s: string) => s.replace(/[\r\n\u2028\u2029]+/g, " ");
  return [
    "type: report",
    `noteKind: ${kind}`,
    `noteId: ${oneLine(item.id)}`,
    `where: ${oneLine(where)}`,
    `author: ${item.author ? oneLine(item.author) : "-"}`,
    `note: ${oneLine([...note].slice(0, 500).join(""))}`,
  ];
}
