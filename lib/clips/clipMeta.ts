// Titles, authors, post texts and posters of clips from the two services. Every look-up answers
// null when there is nothing to show and never throws. Post texts and posters are kept for the
// page's lifetime (a failed status too, an exception not); callers asking for a poster while its
// request runs share that request.
import { clipServices, POST_HOST_LIST, POST_MEDIA_HOST, POST_SHORTENER_HOST } from "./clipHosts";
import { postInfoUrl, postPosterUrl, videoInfoUrl, type ClipLink } from "./clipLinks";

export interface VideoMeta {
  title?: string;
  srcAuthor?: string;
}
export interface PostMeta {
  text: string;
  author: string;
  handle: string;
}
export interface PostPoster {
  url: string;
  isVideo: boolean;
}

type Fetch = typeof fetch;
const doFetch: Fetch = (input, init) => globalThis.fetch(input, init);

const cut = (s: string, n: number) => [...s].slice(0, n).join("");
const textOf = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

/** A video's title and channel; no cache. */
export async function fetchVideoMeta(link: Pick<ClipLink, "platform" | "id">): Promise<VideoMeta | null> {
  const url = videoInfoUrl(link);
  if (!url) return null;
  try {
    const res = await doFetch(url, { credentials: "omit", referrerPolicy: "no-referrer" });
    if (!res.ok) return null;
    const j = (await res.json()) as unknown;
    if (!isObj(j)) return null;
    const title = cut(textOf(j.title), 200);
    const srcAuthor = cut(textOf(j.author_name), 100);
    if (!title && !srcAuthor) return null;
    const out: VideoMeta = {};
    if (title) out.title = title;
    if (srcAuthor) out.srcAuthor = srcAuthor;
    return out;
  } catch {
    return null;
  }
}

/**
 * The text of the post's first quoted paragraph, parsed inert (a parsed document runs no script and
 * loads nothing), without the shortener's links, on one line, at most 300 characters.
 */
export function postTextOfHtml(html: string): string {
  const Parser = (globalThis as { DOMParser?: typeof DOMParser }).DOMParser;
  if (!Parser) return "";
  const doc = new Parser().parseFromString(html, "text/html");
  const p = doc.querySelector("blockquote p");
  if (!p) return "";
  for (const a of Array.from(p.querySelectorAll("a"))) {
    const href = a.getAttribute("href") ?? "";
    if (href.startsWith(`https://${POST_SHORTENER_HOST}/`) || href.startsWith(`http://${POST_SHORTENER_HOST}/`)) a.remove();
  }
  return cut((p.textContent ?? "").replace(/\s+/g, " ").trim(), 300);
}

/** The handle of an author address: https on a post host, one path piece of 1-15 letters, digits or "_". */
export function handleOfAuthorUrl(v: unknown): string {
  if (typeof v !== "string") return "";
  try {
    const u = new URL(v);
    if (u.protocol !== "https:" || u.search || u.hash || u.username || u.password || u.port) return "";
    if (!POST_HOST_LIST.includes(u.hostname)) return "";
    const m = /^\/([A-Za-z0-9_]{1,15})$/.exec(u.pathname);
    return m ? m[1] : "";
  } catch {
    return "";
  }
}

const postMetaCache = new Map<string, PostMeta | null>();

/** A post's text, author and handle, kept for the page's lifetime. */
export async function fetchPostMeta(link: Pick<ClipLink, "platform" | "id" | "key" | "url">): Promise<PostMeta | null> {
  if (postMetaCache.has(link.key)) return postMetaCache.get(link.key) ?? null;
  const url = postInfoUrl(link);
  if (!url) return null;
  try {
    const res = await doFetch(url, { credentials: "omit", referrerPolicy: "no-referrer" });
    if (!res.ok) {
      postMetaCache.set(link.key, null);
      return null;
    }
    const j = (await res.json()) as unknown;
    const o = isObj(j) ? j : {};
    const text = typeof o.html === "string" ? postTextOfHtml(o.html) : "";
    const author = cut(textOf(o.author_name), 100);
    const handle = handleOfAuthorUrl(o.author_url);
    const meta = text || author ? { text, author, handle } : null;
    postMetaCache.set(link.key, meta);
    return meta;
  } catch {
    return null;
  }
}

const posters = new Map<string, PostPoster | null>();
const postersInFlight = new Map<string, Promise<PostPoster | null>>();

/** The poster counts only as an https address on the microblog's media host. */
function posterOf(j: unknown): PostPoster | null {
  if (!isObj(j) || typeof j.poster !== "string") return null;
  if (!j.poster.startsWith(`https://${POST_MEDIA_HOST}/`)) return null;
  return { url: j.poster, isVideo: typeof j.aspect === "string" && j.aspect !== "" };
}

/** A post's poster image, kept for the page's lifetime; one request per post at a time. */
export function fetchPostPoster(link: Pick<ClipLink, "platform" | "id">): Promise<PostPoster | null> {
  if (link.platform !== "x") return Promise.resolve(null);
  if (posters.has(link.id)) return Promise.resolve(posters.get(link.id) ?? null);
  const running = postersInFlight.get(link.id);
  if (running) return running;
  const url = postPosterUrl(link);
  if (!url) return Promise.resolve(null);
  const p = (async () => {
    try {
      const res = await doFetch(url, { credentials: "omit" });
      if (!res.ok) {
        posters.set(link.id, null);
        return null;
      }
      const poster = posterOf(await res.json());
      posters.set(link.id, poster);
      return poster;
    } catch {
      return null;
    } finally {
      postersInFlight.delete(link.id);
    }
  })();
  postersInFlight.set(link.id, p);
  return p;
}

/** The post widget's script address, or "" when posts are not embedded. */
export const widgetScriptUrl = (): string => {
  const base = clipServices().widget;
  return base ? `${base}/widgets.js` : "";
};

export function resetClipMetaForTests(): void {
  postMetaCache.clear();
  posters.clear();
  postersInFlight.clear();
}

