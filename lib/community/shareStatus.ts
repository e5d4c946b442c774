// Share status: per upload target a trouble ("failed" or "held") kept for the page's life, and
// the overall state the header shows.
import { communityEnv, readJsonKey } from "./env";

export type ShareTarget = "moves" | "notes" | "matchup" | "steps" | "practice" | "combos" | "focus" | "prefs";
export interface Trouble {
  kind: "failed" | "held";
  at: number;
  detail: string;
}
export const SHOW_AFTER_MS = 60_000;

const troubles = new Map<ShareTarget, Trouble>();
const listeners = new Set<() => void>();
let lastOkMinute: number | null = null;

const tell = () => {
  for (const cb of [...listeners]) cb();
};

export const shareStatus = {
  set(target: ShareTarget, t: Trouble): void {
    const old = troubles.get(target);
    // A trouble that goes on keeps the time it began: a hold re-recorded by every run would
    // otherwise never grow old enough to be shown.
    troubles.set(target, old && old.kind === t.kind ? { ...t, at: old.at } : t);
    // the settings page's status shows a new trouble at once, not at the next removal
    if (!old || old.kind !== t.kind) tell();
  },
  clear(target: ShareTarget): void {
    if (troubles.delete(target)) tell();
  },
  clearAll(): void {
    if (troubles.size) {
      troubles.clear();
      tell();
    }
  },
  lastOkChanged(): void {
    const at = readJsonKey<number | null>("toravel.shareLastOk", null);
    const minute = typeof at === "number" ? Math.floor(at / 60_000) : null;
    if (minute !== lastOkMinute) {
      lastOkMinute = minute;
      tell();
    }
  },
  all(): Array<{ target: ShareTarget } & Trouble> {
    return [...troubles].map(([target, t]) => ({ target, ...t }));
  },
  /** Every failed trouble, and the others once they are 60 s old. */
  shown(now = communityEnv().now()): Array<{ target: ShareTarget } & Trouble> {
    return shareStatus.all().filter((t) => t.kind === "failed" || now - t.at >= SHOW_AFTER_MS);
  },
  overall(now = communityEnv().now()): "failed" | "held" | null {
    const s = shareStatus.shown(now);
    if (s.some((t) => t.kind === "failed")) return "failed";
    return s.length ? "held" : null;
  },
  /** When the shown state may next change: the earliest at + 60 s still ahead, or null. */
  nextCheck(now = communityEnv().now()): number | null {
    const times = shareStatus.all().map((t) => t.at + SHOW_AFTER_MS).filter((x) => x > now);
    return times.length ? Math.min(...times) : null;
  },
  subscribe(cb: () => void): () => void {
    listeners.add(cb);
    return () => listeners.delete(cb);
  },
};
