// Character names and moves for the feed pages, and who answers the locally adopted ids.
import { characterIdByName, characterOfMove, loadMoveDetails, loadMoves, loadNames, loadReadings, loadRoster, loadStanceEnglish } from "../../framedata/framedata";
import { characterList } from "../../characters/rosters";
import { adoptedMatchupNotes, adoptedNotes } from "../../store/records";
import { adoptedDrillIds } from "../../drills/adoption";
import { setAdoptedProvider, setFeedNames } from "../feeds";
import { adoptedKeyPointIds } from "../keyPoints";
import { adoptedClipIds } from "../../clips/adoption";
import { adoptedComboIds } from "../../combos/pages/adoption";
import type { FeedItem } from "../rows";

const idsOf = (o: Record<string, Array<{ id?: unknown }>>) => new Set(Object.values(o).flat().map((n) => n?.id).filter((x): x is string => typeof x === "string"));

let ready: Promise<void> | null = null;

/** Loads the roster once and hands the names and the adopted-id sources to the feeds. */
export function ensureFeedNames(): Promise<void> {
  ready ??= loadRoster()
    .catch(() => [])
    .then((roster) => {
      const byId = new Map(roster.map((r) => [r.id, r.displayName]));
      setFeedNames({
        charName: (id) => byId.get(id) ?? null,
        charOfMove: (w) => characterOfMove(w),
        allDisplayNames: () => [...characterList()],
        idOfName: (n) => characterIdByName(n),
      });
      setAdoptedProvider("move", () => idsOf(adoptedNotes()));
      setAdoptedProvider("matchup", () => idsOf(adoptedMatchupNotes()));
      setAdoptedProvider("summary", () => adoptedKeyPointIds());
      setAdoptedProvider("clip", () => adoptedClipIds());
      setAdoptedProvider("practice", () => adoptedDrillIds());
      setAdoptedProvider("combo", () => adoptedComboIds());
    });
  return ready;
}

/** Loads the moves of every character the items reference, with the names and details their cards and move cards show. */
export async function loadMovesOf(items: readonly FeedItem[]): Promise<void> {
  const chars = new Set<string>();
  for (const it of items) {
    if (it.kind === "move" && it.wavuId) {
      const c = characterOfMove(it.wavuId);
      if (c) chars.add(c);
    } else if (it.charId) {
      const c = characterIdByName(it.charId) ?? it.charId;
      chars.add(c);
    }
  }
  const layers = [loadNames(), loadReadings(), loadMoveDetails(), loadStanceEnglish()].map((p) => p.catch(() => undefined));
  await Promise.all([...[...chars].map((c) => loadMoves(c).catch(() => [])), ...layers]);
}
