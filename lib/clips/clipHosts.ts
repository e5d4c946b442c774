// Where clips live and where their look-ups go. The host lists are fixed values of this build; the
// look-up services (video and post information, the post poster, the post widget script) are build
// settings, empty by default: an empty one means that look-up has nothing to show. A device-local
// override in local storage (JSON of the same fields) points them elsewhere, as tests do.
declare const __TORAVEL_CLIP_SERVICES__: string | undefined;

export const VIDEO_HOSTS = { main: "youtube.com", short: "youtu.be", embed: "youtube-nocookie.com" } as const;
export const POST_HOSTS = { current: "x.com", former: "twitter.com" } as const;
export const MOVE_LIST_HOST = "tekkendocs.com";

export const VIDEO_HOST_LIST: readonly string[] = [VIDEO_HOSTS.main, VIDEO_HOSTS.short, VIDEO_HOSTS.embed];
export const POST_HOST_LIST: readonly string[] = [POST_HOSTS.current, POST_HOSTS.former];
export const LINKABLE_HOST_LIST: readonly string[] = [VIDEO_HOSTS.main, VIDEO_HOSTS.short, POST_HOSTS.current, POST_HOSTS.former, MOVE_LIST_HOST];

/** The microblog's link shortener and media hosts (post text and posters are checked against them). */
export const POST_SHORTENER_HOST = "t.co";
export const POST_MEDIA_HOST = "pbs.twimg.com";

export interface ClipServices {
  /** Origin answering `/oembed` for videos ("" = no video titles). */
  videoInfo: string;
  /** Origin answering `/oembed` for posts ("" = no post texts). */
  postInfo: string;
  /** The poster endpoint, taking `?id=` ("" = no posters). */
  poster: string;
  /** Origin serving `/widgets.js` for the post view ("" = posts are not embedded). */
  widget: string;
  /** Origin of the video thumbnails. */
  thumbs: string;
  /** Origin of the embedded video player. */
  player: string;
}

export const CLIP_SERVICES_OVERRIDE_KEY = "toravel.clipServices.override.v1";

const DEFAULTS: ClipServices = {
  videoInfo: "",
  postInfo: "",
  poster: "",
  widget: "",
  thumbs: "https://i.ytimg.com",
  player: "https://www.youtube-nocookie.com",
};

const FIELDS = Object.keys(DEFAULTS) as (keyof ClipServices)[];
const LOOPBACK = new Set(["127.0.0.1", "localhost", "[::1]"]);

/** An address these settings may hold: https, or plain http on this machine (tests); else "". */
function normalise(text: unknown, keepPath: boolean): string {
  if (typeof text !== "string" || text.trim() === "") return "";
  try {
    const u = new URL(text.trim());
    if (u.protocol !== "https:" && !(u.protocol === "http:" && LOOPBACK.has(u.hostname))) return "";
    if (u.username || u.password) return "";
    return keepPath ? u.origin + u.pathname.replace(/\/+$/, "") : u.origin;
  } catch {
    return "";
  }
}

function parseServices(text: string | null | undefined): Partial<ClipServices> {
  if (!text) return {};
  try {
    const v = JSON.parse(text) as unknown;
    if (!v || typeof v !== "object" || Array.isArray(v)) return {};
    const out: Partial<ClipServices> = {};
    for (const f of FIELDS) {
      const raw = (v as Record<string, unknown>)[f];
      if (typeof raw === "string") out[f] = raw;
    }
    return out;
  } catch {
    return {};
  }
}

function overrideText(): string | null {
  try {
    return (globalThis as { localStorage?: Storage }).localStorage?.getItem(CLIP_SERVICES_OVERRIDE_KEY) ?? null;
  } catch {
    return null;
  }
}

/** The services in force: the override's fields, then the build's, then the defaults. */
export function clipServices(): ClipServices {
  const build = parseServices(typeof __TORAVEL_CLIP_SERVICES__ === "string" ? __TORAVEL_CLIP_SERVICES__ : "");
  const over = parseServices(overrideText());
  const out = { ...DEFAULTS };
  for (const f of FIELDS) {
    const chosen = over[f] ?? build[f] ?? DEFAULTS[f];
    out[f] = normalise(chosen, f === "poster");
  }
  return out;
}

/** The host written as the matcher compares it: lower case, one trailing dot dropped. */
export function normaliseHost(host: string): string {
  const h = host.toLowerCase();
  return h.endsWith(".") ? h.slice(0, -1) : h;
}

/** The host equals an entry or is a subdomain of it. */
export function hostMatches(host: string, entry: string): boolean {
  const h = normaliseHost(host);
  return h === entry || h.endsWith("." + entry);
}

export const hostIn = (host: string, list: readonly string[]): boolean => list.some((e) => hostMatches(host, e));
