// The clock texts of the play sessions, shared by the play-time page and the header's clock (which
// draws at every first render, so it takes these without the page).
import { fill, type Lang } from "../texts/texts";
import { addDays, type RunningSession } from "./stats";

export const pad2 = (n: number): string => String(n).padStart(2, "0");

function clockText(ms: number): string {
  const d = new Date(ms);
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

/** The text of a piece: running pieces in the running wording, others as a range. */
export function pieceText(
  piece: { from: number; to: number },
  running: RunningSession | null,
  dayStart: number,
  t: (k: string) => string,
  lang: Lang,
  rangeKey = "playtime.range",
): string {
  const isRunning = !!running && !running.m && piece.from === Math.max(running.s, dayStart) && piece.to === running.l;
  if (isRunning) return lang === "ja" ? `${clockText(piece.from)}〜${t("playtime.running")}` : fill(t("playtime.runningSince"), { time: clockText(piece.from) });
  const end = piece.to === addDays(dayStart, 1) ? "24:00" : clockText(piece.to);
  if (rangeKey === "headerplaytime.rangeSep") return `${clockText(piece.from)}${t(rangeKey)}${end}`;
  return fill(t(rangeKey), { a: clockText(piece.from), b: end });
}
