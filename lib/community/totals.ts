// The home page's community figures: how many items of each kind are shared in this build's game.
// The last totals that arrived are kept, so the next visit shows them at once; a fetch that fails
// leaves whatever was shown before.
import { isTekken8 } from "../game/gameBuild";
import { communityEnv, readJsonKey, writeJsonKey } from "./env";
import { onContribChange, type UploadKind } from "./uploader";

export interface CommunityTotals {
  move: number;
  matchup: number;
  practice: number;
  combo: number;
  steps: number;
}
export type TotalKind = keyof CommunityTotals;

/** In the order the card lists them; `text` marks the kinds whose procedure takes the language. */
export const TOTAL_PROCS: readonly { kind: TotalKind; proc: string; text: boolean }[] = [
  { kind: "move", proc: "community_notes_total", text: true },
  { kind: "matchup", proc: "community_matchup_notes_total", text: true },
  { kind: "practice", proc: "community_practice_total", text: true },
  { kind: "combo", proc: "community_combos_total", text: true },
  { kind: "steps", proc: "community_move_steps_total", text: false },
];

export const LAST_TOTALS_KEY = "toravel.lastCommunityTotals";

// The uploads whose success changes one of the five lists.
const UPLOADS_OF_TOTALS: readonly UploadKind[] = ["notes", "matchup", "practice", "combos", "steps"];

const noTotals = (): CommunityTotals => ({ move: 0, matchup: 0, practice: 0, combo: 0, steps: 0 });

const count = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);

/** The kinds this build counts: sidesteps are a TEKKEN 8 matter (the service keeps them without a game). */
export function countedKinds(): TotalKind[] {
  return TOTAL_PROCS.filter((p) => p.kind !== "steps" || isTekken8()).map((p) => p.kind);
}

/** The totals stored by the last successful fetch, or null when none (or a damaged copy) is stored. */
export function lastCommunityTotals(): CommunityTotals | null {
  const v = readJsonKey<unknown>(LAST_TOTALS_KEY, null);
  if (!v || typeof v !== "object" || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  const out = noTotals();
  for (const { kind } of TOTAL_PROCS) out[kind] = count(o[kind]);
  return out;
}

/**
 * Asks the service for the five totals in the page language. Null without community, or when any
 * of the requests failed (nothing is stored then); otherwise the totals, also stored for next time.
 */
export async function fetchCommunityTotals(): Promise<CommunityTotals | null> {
  const env = communityEnv();
  if (!env.configured()) return null;
  try {
    const client = await env.client();
    if (!client) return null;
    const lang = env.lang();
    const kinds = new Set(countedKinds());
    const out = noTotals();
    await Promise.all(
      TOTAL_PROCS.filter((p) => kinds.has(p.kind)).map(async ({ kind, proc, text }) => {
        const { data, error } = await client.rpc(proc, text ? { p_lang: lang, p_translation_version: 1 } : {});
        if (error) throw error;
        out[kind] = count(data);
      }),
    );
    writeJsonKey(LAST_TOTALS_KEY, out);
    return out;
  } catch {
    return null;
  }
}

/**
 * Calls back with the stored totals at once (when there are any), then with each fetch that
 * succeeds: now, and after every successful upload of one of the five kinds. Changes that arrive
 * while a fetch runs are answered by one more fetch after it.
 */
export function watchCommunityTotals(cb: (totals: CommunityTotals) => void): () => void {
  let live = true;
  let running = false;
  let again = false;
  const run = async () => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    do {
      again = false;
      const got = await fetchCommunityTotals();
      if (live && got) cb(got);
    } while (live && again);
    running = false;
  };
  const stored = lastCommunityTotals();
  if (stored) cb(stored);
  const offs = UPLOADS_OF_TOTALS.map((k) => onContribChange(k, () => void run()));
  void run();
  return () => {
    live = false;
    for (const off of offs) off();
  };
}
