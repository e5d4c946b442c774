// Today's share of the play sessions, for the header's playtime button and panel.
/** A play session: start and end, in milliseconds. */
export interface PlaySession {
  s: number;
  e: number;
}

export function startOfLocalDay(ms: number): number {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function todayParts(sessions: PlaySession[], now: number): PlaySession[] {
  const start = startOfLocalDay(now);
  const end = start + 86_400_000;
  const out: PlaySession[] = [];
  for (const x of sessions) {
    const s = Math.max(x.s, start);
    const e = Math.min(x.e, end, now);
    if (e > s) out.push({ s, e });
  }
  return out;
}

export function totalMs(parts: PlaySession[]): number {
  return parts.reduce((sum, p) => sum + (p.e - p.s), 0);
}

/** 0 no time, 1 under 1 h, 2 under 2 h, 3 under 3 h, 4 for 3 h or more. */
export function heatLevel(ms: number): 0 | 1 | 2 | 3 | 4 {
  if (ms <= 0) return 0;
  const h = ms / 3_600_000;
  return h < 1 ? 1 : h < 2 ? 2 : h < 3 ? 3 : 4;
}

export function clockText(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
}

/** Whole minutes, through the playtime duration texts. */
export function durationText(ms: number, t: (key: string) => string): string {
  const minutes = Math.floor(ms / 60_000);
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h > 0 && m > 0) return t("playtime.hoursMins").replace("{h}", String(h)).replace("{m}", String(m));
  if (h > 0) return t("playtime.hours").replace("{h}", String(h));
  return t("playtime.minutes").replace("{n}", String(m));
}
