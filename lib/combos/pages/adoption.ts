// Adopting community combos: a read-only copy among the character's combos, registered with the
// community; undoing deletes every un-forked copy and withdraws the registration. The sheet's
// community list and the /combos feed both go through here.
import { characterForRoster, localGame } from "../../characters/localCharacters";
import { adoptionOf, moveRefsOf, type AdoptResult } from "../../community/adoption";
import { communityEnv } from "../../community/env";
import { feedNames } from "../../community/feeds";
import { feedItemOf, type FeedItem, type RefLike } from "../../community/rows";
import { loadRoster } from "../../framedata/framedata";
import type { Lang } from "../../texts/texts";
import { combos, deleteCombo, isAdoptedCopy, saveCombo, starterDamage, type Combo, type ComboStarter } from "../combos";
import { makeId, nowStamp } from "../../store/localStore";

export const COMMUNITY_COMBO_LIMIT = 50;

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
  return (await characterForRoster(gameId, display, rosterId)).id;
}

/** The read-only copy of a community combo; nothing without a local character or a recipe. */
async function comboCopy(item: FeedItem, now: () => string = nowStamp): Promise<Combo | undefined> {
  const game = localGame();
  const charId = await localCharacterOf(item.charId, game.id);
  if (!charId || !item.recipe) return undefined;
  const c: Combo = { id: makeId("combo"), gameId: game.id, charId, recipe: item.recipe, srcId: item.id, createdAt: now() };
  if (item.name) c.name = item.name;
  const starters = startersOf(item.starters);
  if (starters.length) c.starters = starters;
  const refs = moveRefsOf(item.refs);
  if (refs.length) c.refs = refs;
  if (item.note) c.note = item.note;
  return c;
}

// A forked copy is the user's own combo: it no longer counts as the adopted one.
const comboAdoption = adoptionOf<Combo, FeedItem>({
  community: "combo",
  records: combos,
  isCopy: isAdoptedCopy,
  copyFrom: comboCopy,
  save: saveCombo,
  remove: deleteCombo,
  event: "combo_adopted",
});

/** Ids of community combos the user holds an un-forked copy of. */
export function adoptedComboIds(list: readonly Combo[] = combos()): Set<string> {
  return comboAdoption.adoptedIds(list);
}

/** The local un-forked copy of a community combo. */
export const copyOf = (srcId: string, list: readonly Combo[] = combos()): Combo | undefined => comboAdoption.copyOf(srcId, list);

/** Adds the read-only copy (once per community id) and registers the adoption. */
export const adoptCombo = (item: FeedItem, now?: () => string): Promise<AdoptResult> => comboAdoption.adopt(item, now);

/** Deletes every un-forked copy of the community combo and withdraws the adoption. */
export const unadoptCombo = (srcId: string): Promise<AdoptResult> => comboAdoption.unadopt(srcId);

/** Deleting a combo: an adopted copy's registration is withdrawn with it. */
export const deleteComboAndAdoption = (c: Combo): Promise<void> => comboAdoption.deleteWithAdoption(c);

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
