// Adopting community drills: a read-only copy in the user's practice menu, registered with the
// community; undoing deletes the copy and withdraws the registration. The community dialog and the
// practice-menu page both go through here.
import { addCharacter, findCharacterByEnglish, localGame } from "../characters/localCharacters";
import { japaneseName } from "../characters/rosters";
import { markAdopted, unmarkAdopted } from "../community/dataLayer";
import { feedNames } from "../community/feeds";
import type { FeedItem, RefLike } from "../community/rows";
import { currentGameId } from "../game/gameBuild";
import type { MoveRef } from "../framedata/types";
import { checks, deleteDrill, drillOfDraft, drills, drillRefs, saveDrill, type Drill } from "../practice/drills";
import { trackValue } from "../telemetry/analytics";

/** Ids of community drills that have a local copy. */
export function adoptedDrillIds(list: readonly Drill[] = drills()): Set<string> {
  return new Set(list.map((d) => d.srcId).filter((x): x is string => typeof x === "string" && x !== ""));
}

export const copyOf = (srcId: string, list: readonly Drill[] = drills()): Drill | undefined => list.find((d) => d.srcId === srcId);

/** The local character of a roster id, added to the game when missing; nothing for an empty id. */
async function localCharacterOf(rosterId: string | null | undefined, gameId: string): Promise<string | undefined> {
  if (!rosterId) return undefined;
  const display = feedNames().charName(rosterId) ?? rosterId;
  const have = findCharacterByEnglish(gameId, display, rosterId);
  if (have) return have.id;
  return (await addCharacter(gameId, japaneseName(display, currentGameId()), display)).id;
}

const refsOf = (refs: readonly RefLike[]): MoveRef[] =>
  refs
    .filter((r) => typeof r.id === "string" && r.name !== "")
    .map((r) => {
      const ref: MoveRef = { id: r.id as string, name: r.name };
      if (typeof r.cmd === "string") ref.cmd = r.cmd;
      if (r.side === "your" || r.side === "opp") ref.side = r.side;
      if (r.show === "cmd" || r.show === "name") ref.show = r.show;
      return ref;
    });

export type AdoptOutcome = "adopted" | "already" | "counted-failed";

/** Adds the read-only copy (once per community id) and registers the adoption. */
export async function adoptDrill(item: FeedItem): Promise<AdoptOutcome> {
  if (copyOf(item.id)) return "already";
  const game = localGame();
  const charId = await localCharacterOf(item.charId, game.id);
  const yourCharId = await localCharacterOf(item.yourCharId ?? undefined, game.id);
  const name = item.name ?? "";
  const memo = item.memo ?? "";
  const d = drillOfDraft({ name, memo, charId, yourCharId, label: item.label || undefined, refs: drillRefs(name, memo, refsOf(item.refs)), srcId: item.id }, game.id);
  saveDrill(d);
  trackValue("practice_adopted");
  return (await markAdopted(item.id, "practice")) ? "adopted" : "counted-failed";
}

/** Whether undoing the adoption would lose check-offs (the user confirms first). */
export function copyHasChecks(srcId: string): boolean {
  const copy = copyOf(srcId);
  return !!copy && checks().some((c) => c.itemId === copy.id);
}

/** Deletes the copy and withdraws the adoption. */
export async function unadoptDrill(srcId: string): Promise<void> {
  const copy = copyOf(srcId);
  if (copy) deleteDrill(copy.id);
  await unmarkAdopted(srcId);
}

/** Deleting a drill: an adopted copy's registration is withdrawn with it. */
export async function deleteDrillAndAdoption(d: Drill): Promise<void> {
  deleteDrill(d.id);
  if (d.srcId) await unmarkAdopted(d.srcId);
}
