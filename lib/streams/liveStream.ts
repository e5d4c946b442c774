// The live-stream record and its pure rules: reading rows, freshness, language, ordering, the watch
// address, the thumbnail retry chain and the "ago" texts.
import { isPlainObject } from "../store/localStore";
import { fill } from "../texts/texts";

export type Platform = "youtube" | "twitch" | "chzzk" | "soop" | "nico";
export type StreamLang = "ja" | "ko" | "other";
export const STREAM_LANGS: readonly StreamLang[] = ["ja", "ko", "other"];

export interface LiveStream {
  platform: Platform;
  videoId: string;
  channelId: string;
  channelTitle: string;
  channelIconUrl: string | null;
  title: string;
  thumbnailUrl: string | null;
  viewerCount: number | null;
  startedAt: string | null;
  checkedAt: string;
  lang: string | null;
  watchUrl: string | null;
}

/** Columns of the data service's stream table, in the order the fallback selects them. */
export const STREAM_COLUMNS = "platform,video_id,channel_id,channel_title,channel_icon_url,title,thumbnail_url,viewer_count,started_at,checked_at,lang,watch_url";

/** Shown stale (live as of its check) from 25 minutes after the check. */
export const STALE_MS = 1_500_000;
/** Left out of every list from 6 hours after the check. */
export const DROP_MS = 21_600_000;

const env = (import.meta as { env?: Record<string, string | undefined> }).env ?? {};
/** YouTube's watch page (a setting); the video id follows it. */
export const YOUTUBE_WATCH_PREFIX = env.VITE_TORAVEL_YOUTUBE_WATCH_URL ?? "https://www.youtube.com/watch?v=";

const PLATFORMS = new Set<Platform>(["youtube", "twitch", "chzzk", "soop", "nico"]);
const text = (v: unknown): string | null => (typeof v === "string" ? v : null);

function field(row: Record<string, unknown>, camel: string, column: string): unknown {
  return row[camel] !== undefined ? row[camel] : row[column];
}

/** True for the rows that ride along with the streams but are none: notices and the update marker. */
export function isNotStream(row: Record<string, unknown>): boolean {
  if (row.platform === "notice") return true;
  return field(row, "videoId", "video_id") === "update" && field(row, "channelId", "channel_id") === "toravel";
}

/** A row of the web API, the table or the cache as a stream, or null when it is none or lacks the needed texts. */
export function streamFromRow(value: unknown): LiveStream | null {
  if (!isPlainObject(value) || isNotStream(value)) return null;
  const videoId = text(field(value, "videoId", "video_id"));
  const title = text(value.title);
  const channelTitle = text(field(value, "channelTitle", "channel_title"));
  const checkedAt = text(field(value, "checkedAt", "checked_at"));
  if (videoId === null || title === null || channelTitle === null || checkedAt === null) return null;
  const viewers = field(value, "viewerCount", "viewer_count");
  return {
    platform: PLATFORMS.has(value.platform as Platform) ? (value.platform as Platform) : "youtube",
    videoId,
    channelId: text(field(value, "channelId", "channel_id")) ?? "",
    channelTitle,
    channelIconUrl: text(field(value, "channelIconUrl", "channel_icon_url")),
    title,
    thumbnailUrl: text(field(value, "thumbnailUrl", "thumbnail_url")),
    viewerCount: typeof viewers === "number" && Number.isFinite(viewers) ? viewers : null,
    startedAt: text(field(value, "startedAt", "started_at")),
    checkedAt,
    lang: text(value.lang),
    watchUrl: text(field(value, "watchUrl", "watch_url")),
  };
}

/** Dropped from every list: checked 6 hours ago or more, or with an unreadable check time. */
export function isDropped(s: Pick<LiveStream, "checkedAt">, now: number): boolean {
  const at = Date.parse(s.checkedAt);
  return Number.isNaN(at) || now - at >= DROP_MS;
}

/** The streams of a list of rows that are streams and not dropped. */
export function streamsFromRows(rows: unknown, now: number): LiveStream[] {
  if (!Array.isArray(rows)) return [];
  const out: LiveStream[] = [];
  for (const r of rows) {
    const s = streamFromRow(r);
    if (s && !isDropped(s, now)) out.push(s);
  }
  return out;
}

export function freshOnly(list: readonly LiveStream[], now: number): LiveStream[] {
  return list.filter((s) => !isDropped(s, now));
}

/** Minutes since the check when the stream is stale, else null. */
export function staleMinutes(s: Pick<LiveStream, "checkedAt">, now: number): number | null {
  const at = Date.parse(s.checkedAt);
  if (Number.isNaN(at)) return null;
  const elapsed = now - at;
  return elapsed >= STALE_MS ? Math.floor(elapsed / 60_000) : null;
}

export const isFresh = (s: LiveStream, now: number) => !isDropped(s, now) && staleMinutes(s, now) === null;

const KANA_OR_TEKKEN = /[\u3041-\u3096\u30A1-\u30FA\uFF66-\uFF9D]|鉄拳/;
const HANGUL = /[\uAC00-\uD7A3\u1100-\u11FF\u3130-\u318F]/;

/** The language a stream is listed under. */
export function streamLang(s: Pick<LiveStream, "platform" | "lang" | "title" | "channelTitle">): StreamLang {
  if (s.platform === "chzzk" || s.platform === "soop") return "ko";
  if (s.platform === "nico") return "ja";
  if (s.lang) return s.lang === "ja" || s.lang === "ko" ? s.lang : "other";
  const both = s.title + "\n" + s.channelTitle;
  if (KANA_OR_TEKKEN.test(both)) return "ja";
  if (HANGUL.test(both)) return "ko";
  return "other";
}

/** The interface language's own stream language: Japanese and Korean select theirs, English none. */
export function interfaceStreamLang(lang: string): StreamLang | null {
  return lang === "ja" || lang === "ko" ? lang : null;
}

/** The streams in the given languages; all three (or none given) is no filter. */
export function filterByLangs(list: readonly LiveStream[], langs: ReadonlySet<StreamLang>): LiveStream[] {
  if (langs.size === 0 || STREAM_LANGS.every((l) => langs.has(l))) return [...list];
  return list.filter((s) => langs.has(streamLang(s)));
}

export type StreamSort = "viewers" | "newest";

const viewersOf = (s: LiveStream) => (s.viewerCount === null ? -1 : s.viewerCount);
function newestOf(s: LiveStream): number {
  const t = Date.parse(s.startedAt ?? "");
  if (!Number.isNaN(t)) return t;
  const c = Date.parse(s.checkedAt);
  return Number.isNaN(c) ? 0 : c;
}

export function sortStreams(list: readonly LiveStream[], sort: StreamSort): LiveStream[] {
  const out = [...list];
  if (sort === "newest") out.sort((a, b) => newestOf(b) - newestOf(a));
  else out.sort((a, b) => viewersOf(b) - viewersOf(a));
  return out;
}

/** The n most watched streams of one language, or of all when lang is null. */
export function topStreams(list: readonly LiveStream[], lang: StreamLang | null, n = 5): LiveStream[] {
  const pool = lang ? list.filter((s) => streamLang(s) === lang) : list;
  return sortStreams(pool, "viewers").slice(0, n);
}

export const streamKey = (s: Pick<LiveStream, "platform" | "videoId">) => s.platform + ":" + s.videoId;

/** Where the stream is watched: its own address, else YouTube's watch page of the video. */
export function watchAddress(s: Pick<LiveStream, "watchUrl" | "videoId">): string {
  return s.watchUrl ?? YOUTUBE_WATCH_PREFIX + encodeURIComponent(s.videoId);
}

/** The addresses a thumbnail is tried at, in order. */
export function thumbnailCandidates(url: string | null): string[] {
  if (!url) return [];
  const out = [url, url + (url.includes("?") ? "&" : "?") + "trvlretry=1"];
  if (url.includes("_live.jpg")) out.push(url.replace("_live.jpg", ".jpg"));
  return out;
}

export function platformName(p: Platform, t: (key: string) => string): string {
  switch (p) {
    case "twitch":
      return "Twitch";
    case "chzzk":
      return "CHZZK";
    case "soop":
      return "SOOP";
    case "nico":
      return t("streams.nicoName");
    default:
      return "YouTube";
  }
}

/** "… ago" of an elapsed time: days, hours and minutes, or minutes (at least one). */
export function agoText(elapsedMs: number, t: (key: string) => string): string {
  const m = Math.max(1, Math.floor(elapsedMs / 60_000));
  const days = Math.floor(m / 1440);
  if (days > 0) return fill(t("streams.daysAgo"), { n: days, d: days });
  const hours = Math.floor((m % 1440) / 60);
  const mins = m % 60;
  if (hours > 0) return mins > 0 ? fill(t("streams.hoursMinsAgo"), { h: hours, m: mins }) : fill(t("streams.hoursAgo"), { h: hours, n: hours });
  return fill(t("streams.minsAgo"), { m, n: m });
}
