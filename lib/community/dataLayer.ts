// The community data layer: the user's sharing preferences, adoption marks and the adoption call
// that copies another user's note.
import { communityEnv } from "./env";
import { readTranslation, validRefs, type RefLike, type Translation } from "./rows";

export interface CommunityPrefs {
  displayName: string | null;
  shareQc: boolean;
  shareCards: boolean;
  shareNotes: boolean;
  known: boolean;
  /** When the row last changed, by the service's clock (ISO); null without a row. */
  updatedAt: string | null;
  readError?: unknown;
}

const unknownPrefs = (readError?: unknown): CommunityPrefs => ({
  displayName: null,
  shareQc: false,
  shareCards: false,
  shareNotes: false,
  known: false,
  updatedAt: null,
  ...(readError === undefined ? {} : { readError }),
});

export async function readCommunityPrefs(): Promise<CommunityPrefs> {
  const env = communityEnv();
  const client = await env.client();
  const uid = client ? await env.userId() : null;
  if (!client || !uid) return unknownPrefs();
  const { data, error } = await client.from("community_prefs").select("display_name,share_qc,share_cards,share_notes,updated_at").eq("user_id", uid).maybeSingle();
  if (error) return unknownPrefs(error);
  if (!data) return unknownPrefs();
  const d = data as Record<string, unknown>;
  return {
    displayName: typeof d.display_name === "string" ? d.display_name : null,
    shareQc: d.share_qc === true,
    shareCards: d.share_cards === true,
    shareNotes: d.share_notes === true,
    known: true,
    updatedAt: typeof d.updated_at === "string" ? d.updated_at : null,
  };
}

async function upsertPrefs(fields: Record<string, unknown>): Promise<{ ok: boolean; error?: unknown }> {
  const env = communityEnv();
  const client = await env.client();
  if (!client) return { ok: false, error: new Error("cloud disabled") };
  const uid = await env.userId();
  if (!uid) return { ok: false, error: new Error("not signed in") };
  const { error } = await client
    .from("community_prefs")
    .upsert({ user_id: uid, ...fields, updated_at: new Date(env.now()).toISOString() }, { onConflict: "user_id" });
  return error ? { ok: false, error } : { ok: true };
}

/** The community profile's name: trimmed; empty clears it. */
export function setDisplayName(text: string) {
  const name = text.trim();
  return upsertPrefs({ display_name: name === "" ? null : name });
}

/** Records the adoption through the service's procedure, which checks the item; true when it stands. */
export async function markAdopted(noteId: string, kind: string): Promise<boolean> {
  const env = communityEnv();
  const client = await env.client();
  const uid = client ? await env.userId() : null;
  if (!client || !uid) return false;
  const { data, error } = await client.rpc("community_mark_adopted", { p_note_id: noteId, p_kind: kind });
  return !error && data === true;
}

export async function unmarkAdopted(noteId: string): Promise<boolean> {
  const env = communityEnv();
  const client = await env.client();
  const uid = client ? await env.userId() : null;
  if (!client || !uid) return false;
  const { error } = await client.from("contrib_note_adoptions").delete().eq("adopter_uid", uid).eq("note_id", noteId);
  return !error;
}

export interface AdoptedCopy {
  text: string;
  refs?: RefLike[];
  translation?: Translation;
}
export type AdoptResult = { ok: true } | { ok: false; reason: "error" | "stale" | "save" };

export const ADOPT_REASON_KEYS = { stale: "adopt.changed", save: "adopt.saveFailed", error: "adopt.failed" } as const;

/** Counts the adoption on the service and hands the returned text to `save`. */
export async function adoptCommunityNote(
  noteId: string,
  kind: "move" | "matchup",
  lang: string,
  save: (copy: AdoptedCopy) => void | Promise<void>,
): Promise<AdoptResult> {
  const env = communityEnv();
  const client = await env.client();
  if (!client) return { ok: false, reason: "error" };
  const { data, error } = await client.rpc("adopt_community_note", { p_note_id: noteId, p_kind: kind, p_lang: lang, p_translation_version: 1 });
  if (error) return { ok: false, reason: "error" };
  const rows = Array.isArray(data) ? data : data ? [data] : [];
  if (rows.length === 0) return { ok: false, reason: "stale" };
  if (rows.length > 1) return { ok: false, reason: "error" };
  const row = rows[0] as Record<string, unknown>;
  if (typeof row.note !== "string" || !Array.isArray(row.refs)) return { ok: false, reason: "error" };
  const tr = readTranslation(row, lang as never, env.lang());
  if (tr.broken) return { ok: false, reason: "error" };
  const hasProvenance = row.original_text != null || row.translated_at != null || row.glossary_version != null;
  if (!tr.translated && hasProvenance) return { ok: false, reason: "error" };
  const refs = validRefs(row.refs);
  const copy: AdoptedCopy = { text: row.note };
  if (refs.length) copy.refs = refs;
  if (tr.translation) copy.translation = tr.translation;
  try {
    await save(copy);
  } catch {
    return { ok: false, reason: "save" };
  }
  env.track(kind === "move" ? "community_move_note_adopted" : "community_matchup_note_adopted");
  return { ok: true };
}

export const CONTRIB_TABLES_CLEARED = [
  "contrib_move_notes",
  "contrib_matchup_notes",
  "contrib_moves",
  "contrib_move_steps",
  "contrib_focus",
  "contrib_card_summaries",
  "contrib_card_summary_items",
] as const;

/**
 * The explicit clearing path: deletes every shared row of the current sign-in's user in those
 * tables, one after another; a table that fails is left and the others still go.
 */
export async function clearAllContrib(): Promise<void> {
  const env = communityEnv();
  const client = await env.client();
  const uid = client ? await env.userId() : null;
  if (!client || !uid) return;
  for (const table of CONTRIB_TABLES_CLEARED) {
    try {
      const { error } = await client.from(table).delete().eq("user_id", uid);
      if (error) console.warn(`[toravel community] ${table}の削除に失敗:`, error);
    } catch (e) {
      console.warn(`[toravel community] ${table}の削除に失敗:`, e);
    }
  }
}

const UUID_RE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const isUuid = (s: string): boolean => UUID_RE.test(s);

/** The ids among those given that were withdrawn (only UUID-form ids are asked about). */
export async function blockedIds(ids: readonly string[]): Promise<string[]> {
  const ask = [...new Set(ids.filter(isUuid))];
  if (!ask.length) return [];
  const client = await communityEnv().client();
  if (!client) return [];
  const { data, error } = await client.rpc("community_notes_blocked", { p_ids: ask });
  if (error || !Array.isArray(data)) return [];
  return data.map((r) => (r && typeof r === "object" ? (r as { id?: unknown }).id : null)).filter((x): x is string => typeof x === "string");
}
