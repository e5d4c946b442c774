// Adopting community drills: a read-only copy in the user's practice menu, registered with the
// community; undoing deletes the copy and withdraws the registration. The community dialog and the
// practice-menu page both go through here.
import { characterForRoster, localGame } from "../characters/localCharacters";
import { adoptionOf, moveRefsOf, type AdoptResult } from "../community/adoption";
import { feedNames } from "../community/feeds";
import type { FeedItem } from "../community/rows";
import { checks, deleteDrill, drillOfDraft, drills, drillRefs, saveDrill, type Drill } from "../practice/drills";

/** The local character of a roster id, added to the game when missing; nothing for an empty id. */
async function localCharacterOf(rosterId: string | null | undefined, gameId: string): Promise<string | undefined> {
  if (!rosterId) return undefined;
  return (await characterForRoster(gameId, feedNames().charName(rosterId) ?? rosterId, rosterId)).id;
}

/** The read-only copy of a community drill. */
async function drillCopy(item: FeedItem): Promise<Drill> {
  const game = localGame();
  const charId = await localCharacterOf(item.charId, game.id);
  const yourCharId = await localCharacterOf(item.yourCharId ?? undefined, game.id);
  const name = item.name ?? "";
  const memo = item.memo ?? "";
  return drillOfDraft({ name, memo, charId, yourCharId, label: item.label || undefined, refs: drillRefs(name, memo, moveRefsOf(item.refs)), srcId: item.id }, game.id);
}

const drillAdoption = adoptionOf<Drill, FeedItem>({ community: "practice", records: drills, copyFrom: drillCopy, save: saveDrill, remove: deleteDrill, event: "practice_adopted" });

/** Ids of community drills that have a local copy. */
export function adoptedDrillIds(list: readonly Drill[] = drills()): Set<string> {
  return drillAdoption.adoptedIds(list);
}

export const copyOf = (srcId: string, list: readonly Drill[] = drills()): Drill | undefined => drillAdoption.copyOf(srcId, list);

/** Adds the read-only copy (once per community id) and registers the adoption. */
export const adoptDrill = (item: FeedItem): Promise<AdoptResult> => drillAdoption.adopt(item);

/** Whether undoing the adoption would lose check-offs (the user confirms first). */
export function copyHasChecks(srcId: string): boolean {
  const copy = copyOf(srcId);
  return !!copy && checks().some((c) => c.itemId === copy.id);
}

/** Deletes the copy and withdraws the adoption. */
export const unadoptDrill = (srcId: string): Promise<AdoptResult> => drillAdoption.unadopt(srcId);

/** Deleting a drill: an adopted copy's registration is withdrawn with it. */
export const deleteDrillAndAdoption = (d: Drill): Promise<void> => drillAdoption.deleteWithAdoption(d);
