// What the move card asks the community service about one move: others' notes, how many drills
// mention it, and how others rate stepping it. Every call answers null when the service is absent.

import { communityEnv } from "../../community/env";
import { feedNames } from "../../community/feeds";
import { feedItemOf, type FeedItem } from "../../community/rows";
import type { Lang } from "../../texts/texts";
import type { StepLevel } from "./rules";

async function rpc(name: string, args: Record<string, unknown>): Promise<unknown> {
  const env = communityEnv();
  if (!env.configured()) return null;
  try {
    const client = await env.client();
    if (!client) return null;
    const { data, error } = await client.rpc(name, args);
    return error ? null : data;
  } catch {
    return null;
  }
}

const countOf = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : null);

export const moveNotesCount = async (wavuId: string, lang: Lang) =>
  countOf(await rpc("community_move_notes_count", { p_wavu_id: wavuId, p_lang: lang, p_translation_version: 1 }));

export const drillsMentioningCount = async (wavuId: string, lang: Lang) =>
  countOf(await rpc("community_practice_move_count", { p_wavu_id: wavuId, p_lang: lang, p_translation_version: 1 }));

export const stepEntriesCount = async (wavuId: string) => countOf(await rpc("community_move_steps_count", { p_wavu_id: wavuId }));

/** Others' notes on the move, newest first; null when they could not be read. */
export async function communityMoveNotes(wavuId: string, lang: Lang): Promise<FeedItem[] | null> {
  const data = await rpc("community_move_notes", { p_wavu_id: wavuId, p_lang: lang, p_limit: 20, p_translation_version: 1 });
  if (!Array.isArray(data)) return null;
  const out: FeedItem[] = [];
  for (const row of data) {
    const item = feedItemOf("move", row, feedNames(), lang, lang);
    if (item) out.push(item);
  }
  return out;
}

export type StepCounts = { l: Partial<Record<StepLevel, number>>; r: Partial<Record<StepLevel, number>> };

/** How many others chose each level per side. */
export async function communityStepCounts(wavuId: string): Promise<StepCounts | null> {
  const data = await rpc("community_move_steps", { p_wavu_id: wavuId });
  if (!Array.isArray(data)) return null;
  const out: StepCounts = { l: {}, r: {} };
  for (const row of data as Array<Record<string, unknown>>) {
    const side = row?.side;
    const lvl = row?.lvl;
    const n = countOf(row?.n);
    if ((side === "l" || side === "r") && (lvl === "easy" || lvl === "ok" || lvl === "hard") && n !== null) out[side][lvl] = n;
  }
  return out;
}

/** The report form's meta lines for a community move note. */
export function reportMeta(note: { id: string; author?: string | null; text?: string }, wavuId: string): string[] {
  return [
    "type: report",
    "noteKind: move",
    `noteId: ${note.id}`,
    `where: ${wavuId}`,
    `author: ${note.author || "-"}`,
    `note: ${[...(note.text ?? "")].slice(0, 500).join("")}`,
  ];
}

/**
 * What a signed-out user is offered in the community notes: an anonymous sign-in where the data
 * service can start one and no account of this device is waiting to be signed back into; else the
 * way back to that account through the settings.
 */
export function signedOutOffer(serviceConfigured: boolean, lastAuthKey: string | null): "anonymous" | "account" {
  return serviceConfigured && !(lastAuthKey ?? "").endsWith(":account") ? "anonymous" : "account";
}

/** Starts an anonymous sign-in through the data service; the sign-in state follows by itself. */
export async function startAnonymousSignIn(): Promise<{ error: string | null }> {
  try {
    const client = await communityEnv().client();
    if (!client) return { error: "no service" };
    const { error } = await client.auth.signInAnonymously();
    return { error: error ? error.message : null };
  } catch (e) {
    return { error: String(e) };
  }
}
