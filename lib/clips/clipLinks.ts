// Clip links: which addresses are clips (a video or a post), their canonical form, and the
// addresses derived from them. Pure functions of the text and the host settings.
import { clipServices, hostIn, hostMatches, POST_HOST_LIST, POST_HOSTS, VIDEO_HOST_LIST, VIDEO_HOSTS } from "./clipHosts";

export type ClipPlatform = "youtube" | "x";

export interface ClipLink {
  platform: ClipPlatform;
  /** The video id or the post number. */
  id: string;
  /** "youtube:" or "x:" followed by the id: the duplicate key. */
  key: string;
  url: string;
  /** Whole seconds above 0, or null; always null for posts. */
  startSec: number | null;
}

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
const POST_NUMBER = /^\d{5,25}$/;
const HMS = /^(?:(\d+)h)?(?:(\d+)m)?(?:(\d+)s)?$/;

/** The start time a `t` or `start` value gives: plain seconds or the 1h2m3s form; 0 and junk give null. */
export function startSecondsOf(value: string | null | undefined): number | null {
  if (value == null) return null;
  const v = value.trim().toLowerCase();
  if (v === "") return null;
  if (/^\d+$/.test(v)) {
    const n = Number(v);
    return n > 0 && Number.isSafeInteger(n) ? n : null;
  }
  const m = HMS.exec(v);
  if (!m || (m[1] === undefined && m[2] === undefined && m[3] === undefined)) return null;
  const total = 3600 * Number(m[1] ?? 0) + 60 * Number(m[2] ?? 0) + Number(m[3] ?? 0);
  return total > 0 && Number.isSafeInteger(total) ? total : null;
}

export function canonicalVideoUrl(id: string, startSec: number | null = null): string {
  return `https://www.${VIDEO_HOSTS.main}/watch?v=${id}${startSec ? `&t=${startSec}s` : ""}`;
}

export function canonicalPostUrl(user: string, id: string): string {
  return `https://${POST_HOSTS.current}/${user}/status/${id}`;
}

const pieces = (path: string) => path.split("/").filter((p) => p !== "");

function videoLink(u: URL): ClipLink | null {
  const parts = pieces(u.pathname);
  let id: string | null = null;
  if (hostMatches(u.hostname, VIDEO_HOSTS.short)) {
    id = parts[0] ?? null;
  } else if (parts[0] === "watch") {
    id = u.searchParams.get("v");
  } else if (parts.length >= 2 && (parts[0] === "shorts" || parts[0] === "live" || parts[0] === "embed")) {
    id = parts[1];
  }
  if (!id || !VIDEO_ID.test(id)) return null;
  const startSec = startSecondsOf(u.searchParams.get("t")) ?? startSecondsOf(u.searchParams.get("start"));
  return { platform: "youtube", id, key: `youtube:${id}`, url: canonicalVideoUrl(id, startSec), startSec };
}

function postLink(u: URL): ClipLink | null {
  const parts = pieces(u.pathname);
  const at = parts.findIndex((p) => p === "status" || p === "statuses");
  if (at < 1) return null;
  const id = parts[at + 1];
  if (!id || !POST_NUMBER.test(id)) return null;
  return { platform: "x", id, key: `x:${id}`, url: canonicalPostUrl(parts[at - 1], id), startSec: null };
}

/** The clip an address names, or null: only http and https addresses on the video and post hosts. */
export function parseClipUrl(text: string): ClipLink | null {
  if (typeof text !== "string") return null;
  let u: URL;
  try {
    u = new URL(text.trim());
  } catch {
    return null;
  }
  if (u.protocol !== "http:" && u.protocol !== "https:") return null;
  if (hostIn(u.hostname, VIDEO_HOST_LIST)) return videoLink(u);
  if (hostIn(u.hostname, POST_HOST_LIST)) return postLink(u);
  return null;
}

/** Address-like runs in free text (the characters an address may hold). */
export const CANDIDATE = /https?:\/\/[A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%]+/g;
const TRAILING = /[.,;:!?'"]+$/;

/** A candidate without the sentence punctuation that follows it: [kept, removed]. */
export function splitTrailing(candidate: string): [string, string] {
  const m = TRAILING.exec(candidate);
  return m ? [candidate.slice(0, m.index), m[0]] : [candidate, ""];
}

/** The first clip link in free text, or null. */
export function findClipUrl(text: string): ClipLink | null {
  if (typeof text !== "string") return null;
  for (const m of text.matchAll(CANDIDATE)) {
    const link = parseClipUrl(splitTrailing(m[0])[0]);
    if (link) return link;
  }
  return null;
}

/** The embedded player's address of a video, or null for posts. */
export function clipEmbedUrl(link: Pick<ClipLink, "platform" | "id" | "startSec">): string | null {
  if (link.platform !== "youtube" || !VIDEO_ID.test(link.id)) return null;
  const { player } = clipServices();
  if (!player) return null;
  return `${player}/embed/${link.id}?rel=0&playsinline=1${link.startSec ? `&start=${link.startSec}` : ""}`;
}

/** A video's thumbnail address ("mq" or "maxres"), or null for posts. */
export function clipThumbUrl(link: Pick<ClipLink, "platform" | "id">, quality: "mq" | "maxres" = "mq"): string | null {
  if (link.platform !== "youtube" || !VIDEO_ID.test(link.id)) return null;
  const { thumbs } = clipServices();
  if (!thumbs) return null;
  return `${thumbs}/vi/${link.id}/${quality === "maxres" ? "maxresdefault" : "mqdefault"}.jpg`;
}

/** The video information address (the canonical address without start time), or null when not set. */
export function videoInfoUrl(link: Pick<ClipLink, "platform" | "id">): string | null {
  const base = clipServices().videoInfo;
  if (!base || link.platform !== "youtube") return null;
  return `${base}/oembed?url=${encodeURIComponent(canonicalVideoUrl(link.id))}&format=json`;
}

/** The post information address, or null when not set. */
export function postInfoUrl(link: Pick<ClipLink, "platform" | "url">): string | null {
  const base = clipServices().postInfo;
  if (!base || link.platform !== "x") return null;
  return `${base}/oembed?url=${encodeURIComponent(link.url)}&omit_script=1&dnt=true`;
}

/** The post poster address, or null when not set. */
export function postPosterUrl(link: Pick<ClipLink, "platform" | "id">): string | null {
  const base = clipServices().poster;
  if (!base || link.platform !== "x") return null;
  return `${base}?id=${encodeURIComponent(link.id)}`;
}

/** The video id of a stored clip's key ("youtube:" + id), or "". */
export const videoIdOf = (sourceKey: string | undefined): string => (sourceKey?.startsWith("youtube:") ? sourceKey.slice(8) : "");
