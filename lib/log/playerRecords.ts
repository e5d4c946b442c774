// The records of /log/player and their game totals.
import { isLocalNoteKey } from "../matchlog/playerRead";
import type { MatchLog } from "../matchlog/types";

/** Records against one opponent player: by online id, or by the local note key the records carry. */
export function recordsOfPlayer(records: readonly MatchLog[], id: string): MatchLog[] {
  const local = isLocalNoteKey(id);
  return records.filter(
    (r) => r.oppTekkenId === id || (local && (r.oppNoteKey === id || (!r.oppTekkenId && !!r.oppName && "name:" + r.oppName === id))),
  );
}

/** Games of a set of records, where every game that is not a win counts as a loss. */
export function playerGames(records: readonly MatchLog[]): { win: number; loss: number; total: number; rate: number | null } {
  let win = 0;
  let total = 0;
  for (const r of records) for (const g of r.games ?? []) {
    total++;
    if (g === "win") win++;
  }
  return { win, loss: total - win, total, rate: total ? win / total : null };
}
