// Clip records in the local store and the functions the clip screens sort, label and reorder with.
import { clipRecords, type Clip } from "./clipRecords";
import { readStored, useStored } from "../store/hooks";
import { makeId } from "../store/localStore";
import { POST_HOSTS } from "./clipHosts";

export type { Clip };

export const NOTE_MAX = 300;

export const newClipId = (): string => makeId("clip");

export function listClips(): Clip[] {
  return clipRecords.list();
}

/** Writes a clip; a clip without `order` goes after the character's others (a missing order counts as 0). */
export function upsertClip(clip: Clip): void {
  if (typeof clip.order === "number") return clipRecords.save(clip);
  const others = listClips().filter((c) => c.id !== clip.id && String(c.charId) === String(clip.charId));
  const order = others.length ? Math.max(...others.map((c) => (typeof c.order === "number" ? c.order : 0))) + 1 : 0;
  clipRecords.save({ ...clip, order });
}

export function deleteClip(id: string): void {
  clipRecords.remove(id);
}

const asRead = (list: Clip[]) => list;

/** The stored clips for reading only: the same array while their stored text is unchanged. */
export function currentClips(): readonly Clip[] {
  return readStored([clipRecords], asRead);
}

/** The clips, read again on every store change (the same array while nothing changed). */
export function useClips(): Clip[] {
  return useStored([clipRecords], asRead);
}

const orderOf = (c: Pick<Clip, "order">) => (typeof c.order === "number" ? c.order : 0);

/** The character's clips by order, ties by creation time. */
export function clipsForChar<T extends Pick<Clip, "charId" | "order" | "createdAt">>(clips: readonly T[], charId: string): T[] {
  if (!charId) return [];
  return clips
    .filter((c) => c.charId === charId)
    .sort((a, b) => orderOf(a) - orderOf(b) || (String(a.createdAt ?? "") < String(b.createdAt ?? "") ? -1 : String(a.createdAt ?? "") > String(b.createdAt ?? "") ? 1 : 0));
}

export const isAdoptedCopy = (c: Pick<Clip, "srcId">): boolean => typeof c.srcId === "string" && c.srcId !== "";

const POST_USER = new RegExp(`^https://${POST_HOSTS.current.replace(/\./g, "\\.")}/([A-Za-z0-9_]{1,15})/status/\\d+$`);

/** "@" and the user of a post clip's canonical address, else null. */
export function postHandle(c: Pick<Clip, "platform" | "url">): string | null {
  if (c.platform !== "x" || typeof c.url !== "string") return null;
  const m = POST_USER.exec(c.url);
  return m ? `@${m[1]}` : null;
}

export function clipAuthorLabel(c: Pick<Clip, "platform" | "url" | "srcAuthor">): string | null {
  const a = typeof c.srcAuthor === "string" ? c.srcAuthor.trim() : "";
  return a || postHandle(c);
}

export function clipTitle(c: Pick<Clip, "platform" | "url" | "title">, fallbacks: { post: string; video: string }): string {
  const t = typeof c.title === "string" ? c.title.trim() : "";
  if (t) return t;
  if (c.platform === "x") return postHandle(c) ?? fallbacks.post;
  return fallbacks.video;
}

/** The start time an address carries (`t=` seconds and "s"), as 1:02:05 or 1:05; else null. */
export function startLabel(url: string | undefined): string | null {
  const m = /[?&]t=(\d+)s/.exec(url ?? "");
  if (!m) return null;
  const n = Number(m[1]);
  if (!(n > 0) || !Number.isSafeInteger(n)) return null;
  const h = Math.floor(n / 3600);
  const mm = Math.floor((n % 3600) / 60);
  const ss = n % 60;
  const two = (x: number) => String(x).padStart(2, "0");
  return h > 0 ? `${h}:${two(mm)}:${two(ss)}` : `${mm}:${two(ss)}`;
}

/** The clips whose order changes when `dragged` moves before (or after) `target`, with their new order. */
export function reorderClips<T extends { id: string; order?: number }>(list: readonly T[], dragged: string, target: string | null, after: boolean): T[] {
  const moving = list.find((c) => c.id === dragged);
  if (!moving || dragged === target) return [];
  const rest = list.filter((c) => c.id !== dragged);
  const at = target == null ? -1 : rest.findIndex((c) => c.id === target);
  const index = at < 0 ? rest.length : at + (after ? 1 : 0);
  rest.splice(index, 0, moving);
  return rest.flatMap((c, i) => (c.order === i ? [] : [{ ...c, order: i }]));
}
