// The /u page's rules and formatting: the profile form's checks, signed numbers, play time, month and
// day names, the page's addresses, and the view both modes show.
import { makerAddress } from "../../game/addresses";
import { LOCALE_TAGS, type Lang } from "../../texts/texts";
import type { DayNote } from "../publicPages";
import type { PublicStats } from "../publicStats";

export type T = (key: string) => string;

/** What both modes show: the profile and the statistics. */
export interface PageView {
  id: string;
  name: string | null;
  bio: string | null;
  x: string | null;
  discord: string | null;
  notes: Record<string, DayNote>;
  stats: PublicStats | null;
}

// ---- the form's rules ----

/** X handle as stored: trimmed, without a leading at-sign; valid when 0-15 of A-Z a-z 0-9 _. */
export function cleanXHandle(typed: string): { value: string; valid: boolean } {
  const value = typed.trim().replace(/^@/, "");
  return { value, valid: /^[A-Za-z0-9_]{0,15}$/.test(value) };
}

/** Discord name as stored: trimmed, without a leading at-sign, lower-cased; valid when 0-32 of a-z 0-9 _ . */
export function cleanDiscord(typed: string): { value: string; valid: boolean } {
  const value = typed.trim().replace(/^@/, "").toLowerCase();
  return { value, valid: /^[a-z0-9_.]{0,32}$/.test(value) };
}

export const charCount = (s: string) => [...s].length;

// ---- formatting ----

const MINUS = "\u2212";

export function signed(n: number, lang: Lang): string {
  if (n === 0) return "±0";
  const abs = Math.abs(n).toLocaleString(LOCALE_TAGS[lang]);
  return n > 0 ? "+" + abs : MINUS + abs;
}

export function playMinutesText(minutes: number): string {
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, "0")}m`;
  return `${minutes}m`;
}

export function monthName(month: string, lang: Lang): string {
  const [y, m] = month.split("-").map(Number);
  return new Date(y, m - 1, 1).toLocaleDateString(LOCALE_TAGS[lang], { year: "numeric", month: "long" });
}

export function dayLabel(key: string, lang: Lang): string {
  const [y, m, d] = key.split("-").map(Number);
  return new Date(y, m - 1, d).toLocaleDateString(LOCALE_TAGS[lang], { month: "short", day: "numeric", weekday: "short" });
}

export const pct = (w: number, n: number) => (n > 0 ? Math.round((100 * w) / n) : 0);

/** The page's public address on the product's web application, or null when the build has none. */
export function publicAddress(id: string): string | null {
  const site = makerAddress("site").replace(/\/+$/, "");
  return site ? `${site}/u/?id=${encodeURIComponent(id)}` : null;
}

export const publicPath = (id: string) => `/u/?id=${encodeURIComponent(id)}`;
