// Adopting community combos: a read-only copy among the character's combos, registered with the
// community; undoing deletes every un-forked copy and withdraws the registration. The sheet's
// community list and the /combos feed both go through here.
import { addCharacter, findCharacterByEnglish, localGame } from "../../characters/localCharacters";
import { japaneseName } from "../../characters/rosters";
import { communityEnv } from "../../community/env";
import { markAdopted, unmarkAdopted } from "../../community/dataLayer";
import { feedNames } from "../../community/feeds";
import { feedItemOf, type FeedItem, type RefLike } from "../../community/rows";
import { loadRoster } from "../../framedata/framedata";
import type { MoveRef } from "../../framedata/types";
import { currentGameId } from "../../game/gameBuild";
import type { Lang } from "../../texts/texts";
import { trackValue } from "../../telemetry/analytics";
import { combos, deleteCombo, isAdoptedCopy, saveCombo, starterDamage, type Combo, type ComboStarter } from "../combos";
import { makeId, nowStamp } from "../../store/localStore";

export const COMMUNITY_COMBO_LIMIT = 50;

/** Ids of community combos the user holds an un-forked copy of. */
export function adoptedComboIds(list: readonly Combo[] = combos()): Set<string> {
  return new Set(list.filter(isAdoptedCopy).map((c) => c.srcId as string));
}

/** The local un-forked copy of a community combo. */
export const copyOf = (srcId: string, list: readonly Combo[] = combos()): Combo | undefined => list.find((c) => c.srcId === srcId && !c.forked);

const refsOf = (refs: readonly RefLike[]): MoveRef[] =>
  refs
    .filter((r) => typeof r.id === "string" && typeof r.name === "string" && r.name !== "")
    .map((r) => {
      const ref: MoveRef = { id: r.id as string, name: r.name };
      if (typeof r.cmd === "string") ref.cmd = r.cmd;
      if (r.side === "your" || r.side === "opp") ref.side = r.side;
      if (r.show === "cmd" || r.show === "name") ref.show = r.show;
      return ref;
    });

const startersOf = (list: readonly RefLike[] | undefined): ComboStarter[] =>
  (list ?? [])
    .filter((s) => typeof s.id === "string" && s.id !== "")
    .map((s) => {
      const out: ComboStarter = { id: s.id as string, name: typeof s.name === "string" ? s.name : "", cmd: typeof s.cmd === "string" ? s.cmd : "" };
      const dmg = typeof s.damage === "number" ? starterDamage(String(Math.floor(s.damage))) : undefined;
      if (dmg) out.damage = dmg;
      return out;
    });

/** The local character of a roster id, added to the game when missing. */
async function localCharacterOf(rosterId: string, gameId: string): Promise<string | undefined> {
  if (!rosterId) return undefined;
  const display = feedNames().charName(rosterId) ?? (await loadRoster().catch(() => [])).find((r) => r.id === rosterId)?.displayName ?? rosterId;
  const have = findCharacterByEnglish(gameId, display, rosterId);
  if (have) return have.id;
  return (await addCharacter(gameId, japaneseName(display, currentGameId()), display)).id;
}

export type AdoptOutcome = "adopted" | "already" | "counted-failed" | "failed";

/** Adds the read-only copy (once per community id) and registers the adoption. */
export async function adoptCombo(item: FeedItem, now = nowStamp): Promise<AdoptOutcome> {
  if (copyOf(item.id)) return "already";
  const game = localGame();
  const charId = await localCharacterOf(item.charId, game.id);
  if (!charId || !item.recipe) return "failed";
  if (copyOf(item.id)) return "already";
  const c: Combo = { id: makeId("combo"), gameId: game.id, charId, recipe: item.recipe, srcId: item.id, createdAt: now() };
  if (item.name) c.name = item.name;
  const starters = startersOf(item.starters);
  if (starters.length) c.starters = starters;
  const refs = refsOf(item.refs);
  if (refs.length) c.refs = refs;
  if (item.note) c.note = item.note;
  saveCombo(c);
  trackValue("combo_adopted");
  return (await markAdopted(item.id, "combo")) ? "adopted" : "counted-failed";
}

/** Deletes every un-forked copy of the community combo and withdraws the adoption. */
export async function unadoptCombo(srcId: string): Promise<boolean> {
  for (const c of combos()) if (c.srcId === srcId && !c.forked) deleteCombo(c.id);
  return unmarkAdopted(srcId);
}

/** Deleting a combo: an adopted copy's registration is withdrawn with it. */
export async function deleteComboAndAdoption(c: Combo): Promise<void> {
  deleteCombo(c.id);
  if (isAdoptedCopy(c)) await unmarkAdopted(c.srcId as string);
}

/** The character's community combos (roster id) in the reader's language; null when the service fails. */
export async function loadCommunityCombos(rosterId: string, lang: Lang): Promise<FeedItem[] | null> {
  const env = communityEnv();
  const client = env.configured() ? await env.client() : null;
  if (!client) return null;
  try {
    const { data, error } = await client.rpc("community_combos", { p_lang: lang, p_limit: COMMUNITY_COMBO_LIMIT, p_char_id: rosterId, p_translation_version: 1 });
    if (error || !Array.isArray(data)) return null;
    return data.map((r) => feedItemOf("combo", r, feedNames(), lang, lang)).filter((x): x is FeedItem => !!x);
  } catch {
    return null;
  }
}

/** How many community combos the character has; 0 when unknown. */
export async function communityComboCount(rosterId: string, lang: Lang): Promise<number> {
  const env = communityEnv();
  const client = env.configured() ? await env.client() : null;
  if (!client || !rosterId) return 0;
  try {
    const { data, error } = await client.rpc("community_combo_count", { p_char_id: rosterId, p_lang: lang, p_translation_version: 1 });
    return !error && typeof data === "number" && data > 0 ? data : 0;
  } catch {
    return 0;
  }
}
