// Number and time texts of the log pages.
import { fill, LOCALE_TAGS, lookupText, type Lang, fillCounts } from "../texts/texts";
import type { MatchSummary } from "../matchlog/stats";

export function percent(rate: number | null | undefined): string {
  return typeof rate === "number" && Number.isFinite(rate) ? `${Math.round(rate * 100)}%` : "—";
}

/** "3W 2L" with "1D" only when there are draws. */
export function summaryText(s: Pick<MatchSummary, "win" | "loss" | "draw">, lang: Lang): string {
  const parts = [fill(lookupText("logpage.wOnly", lang), { w: s.win }), fill(lookupText("logpage.lOnly", lang), { l: s.loss })];
  if (s.draw > 0) parts.push(fill(lookupText("logpage.drawShort", lang), { n: s.draw }));
  return parts.join(" ");
}

export function summaryTitle(s: MatchSummary, lang: Lang): string {
  return fillCounts(lookupText("logpage.wlTitle", lang), { w: s.win, l: s.loss, d: s.draw, n: s.total }, lang);
}

export function dateTimeText(iso: string, lang: Lang): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return d.toLocaleString(LOCALE_TAGS[lang], { year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

export function shortDateTimeText(iso: string, lang: Lang): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return d.toLocaleString(LOCALE_TAGS[lang], { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

export function dayText(dayKey: string, lang: Lang): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dayKey);
  if (!m) return dayKey;
  return new Date(+m[1], +m[2] - 1, +m[3]).toLocaleDateString(LOCALE_TAGS[lang], { year: "numeric", month: "long", day: "numeric", weekday: "short" });
}

export function monthText(monthKey: string, lang: Lang): string {
  const m = /^(\d{4})-(\d{2})$/.exec(monthKey);
  if (!m) return monthKey;
  return new Date(+m[1], +m[2] - 1, 1).toLocaleDateString(LOCALE_TAGS[lang], { year: "numeric", month: "long" });
}
