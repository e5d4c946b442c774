// The log pages' address parameters: read leniently, written back without "all".
import type { Period } from "../matchlog/stats";

export function periodParam(value: string | null | undefined): Period {
  return value === "week" || value === "month" ? value : "all";
}

function realDate(y: number, m: number, d: number): boolean {
  const t = new Date(Date.UTC(y, m - 1, d));
  return t.getUTCFullYear() === y && t.getUTCMonth() === m - 1 && t.getUTCDate() === d;
}

/** YYYY-MM-DD of a day that exists, else null. */
export function dateParam(value: string | null | undefined): string | null {
  const m = typeof value === "string" ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(value) : null;
  return m && realDate(+m[1], +m[2], +m[3]) ? value! : null;
}

/** YYYY-MM of a real month, else null. */
export function monthParam(value: string | null | undefined): string | null {
  const m = typeof value === "string" ? /^(\d{4})-(\d{2})$/.exec(value) : null;
  return m && +m[2] >= 1 && +m[2] <= 12 ? value! : null;
}

/** path?query with empty values left out and the period "all" never written. */
export function logHref(path: string, params: Record<string, string | null | undefined>): string {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) {
    if (v === null || v === undefined || v === "") continue;
    if (k === "period" && v === "all") continue;
    q.set(k, v);
  }
  const s = q.toString();
  return s ? `${path}?${s}` : path;
}

/** The current address's parameters with some replaced (null removes one). */
export function withSearch(search: string, changes: Record<string, string | null>): Record<string, string> {
  const q = new URLSearchParams(search);
  const out: Record<string, string> = {};
  for (const [k, v] of q) out[k] = v;
  for (const [k, v] of Object.entries(changes)) {
    if (v === null) delete out[k];
    else out[k] = v;
  }
  return out;
}
