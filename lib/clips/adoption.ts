// Community clips: the character's list from the service, and adopting one as a read-only copy in
// the user's own clips (and taking the copy out again).
import { characterForRoster, localGame } from "../characters/localCharacters";
import { adoptionOf, failedWith, type AdoptResult } from "../community/adoption";
import { communityEnv } from "../community/env";
import { feedItemOf, type FeedItem } from "../community/rows";
import { loadRoster } from "../framedata/framedata";
import { currentGameId } from "../game/gameBuild";
import type { Lang } from "../texts/texts";
import { currentClips, deleteClip, listClips, newClipId, upsertClip, type Clip } from "./clips";

export interface CommunityClip extends FeedItem {
  /** How many users shared this video. */
  people: number;
}

export const COMMUNITY_CLIP_LIMIT = 50;

/** The character's community clips (roster id) in the reader's language; null when the service fails. */
export async function loadCommunityClips(charSlug: string, lang: Lang): Promise<CommunityClip[] | null> {
  const client = await communityEnv().client();
  if (!client) return null;
  try {
    const roster = await loadRoster().catch(() => []);
    const names = new Map(roster.map((r) => [r.id, r.displayName]));
    const { data, error } = await client.rpc("community_clips", { p_game_id: currentGameId(), p_char_id: charSlug, p_lang: lang, p_limit: COMMUNITY_CLIP_LIMIT });
    if (error || !Array.isArray(data)) return null;
    const out: CommunityClip[] = [];
    for (const row of data) {
      const item = feedItemOf("clip", row, { charName: (id) => names.get(id) ?? null, charOfMove: () => null }, lang, lang);
      if (!item) continue;
      const people = Number((row as Record<string, unknown>).people);
      out.push({ ...item, people: Number.isFinite(people) && people > 0 ? Math.floor(people) : 1 });
    }
    return out;
  } catch {
    return null;
  }
}

/** How many community clips the character has; 0 when unknown. */
export async function communityClipCount(charSlug: string, lang: Lang): Promise<number> {
  const client = await communityEnv().client();
  if (!client || !charSlug) return 0;
  try {
    const { data, error } = await client.rpc("community_clips_count", { p_game_id: currentGameId(), p_char_id: charSlug, p_lang: lang });
    return !error && typeof data === "number" && data > 0 ? data : 0;
  } catch {
    return 0;
  }
}

type AdoptedClip = Pick<CommunityClip, "id" | "charId" | "platform" | "sourceKey" | "url" | "note" | "title" | "srcAuthor">;

/** The copy of a community clip among the clips of the same character (added to the game when missing). */
async function clipCopy(c: AdoptedClip, now: () => string = () => new Date().toISOString()): Promise<Clip | undefined> {
  const game = localGame();
  const roster = await loadRoster().catch(() => []);
  const entry = roster.find((r) => r.id === c.charId);
  if (!entry) return undefined;
  const char = await characterForRoster(game.id, entry.displayName, entry.wavuName);
  const platform = c.platform === "x" ? "x" : "youtube";
  const copy: Clip = { id: newClipId(), gameId: game.id, charId: char.id, platform, sourceKey: c.sourceKey ?? "", url: c.url ?? "", srcId: c.id, createdAt: now() };
  if (c.note) copy.note = c.note;
  if (c.title) copy.title = c.title;
  if (c.srcAuthor) copy.srcAuthor = c.srcAuthor;
  return copy;
}

const clipAdoption = adoptionOf<Clip, AdoptedClip>({ community: "clip", records: listClips, copyFrom: clipCopy, save: upsertClip, remove: deleteClip });

/** The local copy of a community clip, if the user holds one. */
export function copyOf(communityId: string, clips: readonly Clip[] = listClips()): Clip | undefined {
  return clipAdoption.copyOf(communityId, clips);
}

/** Ids of the community clips the user holds copies of (the feed asks on each of its renders). */
export function adoptedClipIds(clips: readonly Clip[] = currentClips()): Set<string> {
  return clipAdoption.adoptedIds(clips);
}

/** Copies a community clip into the user's clips of the same character; a failure comes back as the result's error. */
export function adoptClip(c: AdoptedClip, now?: () => string): Promise<AdoptResult> {
  return clipAdoption.adopt(c, now).catch(failedWith);
}

/** Deletes every local copy of the community clip and takes the adoption mark away. */
export function unadoptClip(communityId: string): Promise<AdoptResult> {
  return clipAdoption.unadopt(communityId).catch(failedWith);
}
