// Page arithmetic of the record lists: which numbers a pager shows and the page a list lands on.

export type PagerItem = number | "gap";

/** Up to 7 pages every number; beyond, page 1, the last page and the current one with its neighbours. */
export function pagerItems(page: number, pages: number): PagerItem[] {
  if (pages <= 1) return [];
  if (pages <= 7) return Array.from({ length: pages }, (_, i) => i + 1);
  const shown = new Set([1, pages, page - 1, page, page + 1].filter((p) => p >= 1 && p <= pages));
  const out: PagerItem[] = [];
  let last = 0;
  for (const p of [...shown].sort((a, b) => a - b)) {
    if (p > last + 1) out.push("gap");
    out.push(p);
    last = p;
  }
  return out;
}

export function pageCount(total: number, size: number): number {
  return Math.max(1, Math.ceil(total / size));
}

/** The page clipped into 1..pages (a list that shrank under the reader moves back). */
export function clipPage(page: number, total: number, size: number): number {
  const pages = pageCount(total, size);
  return Math.min(Math.max(1, Math.floor(page) || 1), pages);
}

export function pageSlice<T>(items: readonly T[], page: number, size: number): T[] {
  const p = clipPage(page, items.length, size);
  return items.slice((p - 1) * size, p * size);
}
