// The live streams of the current game: fetched from the maker's web API (the Street Fighter 6 build
// falls back on the data service's table), cached in local storage, and polled by one poller per
// page that every subscriber shares. The endpoint also announces the event list's version.
import { currentGameId } from "../game/gameBuild";
import { getServiceClient, isDataServiceConfigured } from "../service/client";
import { K } from "../store/keys";
import { storeReadText, storeWrite } from "../store/localStore";
import { getStreams, isWebApiConfigured } from "../webapi/webApi";
import { announceEventsVersion } from "../events/eventsVersion";
import { freshOnly, STREAM_COLUMNS, streamsFromRows, type LiveStream } from "./liveStream";

const TABLE_LIMIT = 400;

/** The feed has a source: the web API, or for the Street Fighter 6 build the data service's table. */
export function liveStreamFeedOn(): boolean {
  return isWebApiConfigured() || (currentGameId() === "sf6" && isDataServiceConfigured());
}
/** A request not made by the timer waits this long after the last fetch began. */
export const MIN_GAP_MS = 20_000;
/** Every list of the pages refreshes at this pace. */
export const POLL_MS = 300_000;

// ---------------------------------------------------------------- fetching

async function fromTable(now: number): Promise<LiveStream[] | null> {
  const client = await getServiceClient();
  if (!client) return null;
  try {
    const { data, error } = await client
      .from("game_live_streams")
      .select(STREAM_COLUMNS)
      .eq("game_id", "sf6")
      .order("viewer_count", { ascending: false, nullsFirst: false })
      .limit(TABLE_LIMIT);
    if (error || !Array.isArray(data)) return null;
    return streamsFromRows(data, now);
  } catch {
    return null;
  }
}

/** The list, or null when no source answered with one. A non-empty list is cached. */
export async function fetchStreams(now = Date.now()): Promise<LiveStream[] | null> {
  const sf6 = currentGameId() === "sf6";
  const answer = await getStreams({ game: currentGameId() });
  let list: LiveStream[] | null = null;
  if (answer.ok) {
    announceEventsVersion(answer.value.eventsVersion);
    list = streamsFromRows(answer.value.items, now);
  } else if ("eventsVersion" in answer) {
    announceEventsVersion(answer.eventsVersion);
  }
  if (!list && sf6) list = await fromTable(now);
  if (list && list.length) {
    try {
      storeWrite(K.liveStreams, JSON.stringify(list));
    } catch {
      // a full storage keeps the old cache
    }
  }
  return list;
}

/** The cached list, without the streams dropped by now. */
export function cachedStreams(now = Date.now()): LiveStream[] {
  const text = storeReadText(K.liveStreams);
  if (!text) return [];
  try {
    return streamsFromRows(JSON.parse(text), now);
  } catch {
    return [];
  }
}

// ---------------------------------------------------------------- the poller

export interface PollerEnv {
  now: () => number;
  fetch: () => Promise<LiveStream[] | null>;
  readCache: () => LiveStream[];
  /** The document is visible or has focus. */
  active: () => boolean;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  /** Calls `wake` when the page becomes visible, gains focus, comes online or is shown; answers the undo. */
  listen: (wake: () => void) => () => void;
}

export interface StreamPoller {
  subscribe: (cb: (list: LiveStream[]) => void, intervalMs?: number) => () => void;
  /** The list in memory (cached or fetched). */
  current: () => LiveStream[];
  /** Settles once no fetch is running (tests). */
  idle: () => Promise<void>;
}

export function createStreamPoller(env: PollerEnv): StreamPoller {
  const subs = new Map<(list: LiveStream[]) => void, number>();
  let list: LiveStream[] | null = null;
  let lastStart: number | null = null;
  let running: Promise<void> | null = null;
  let timer: unknown = null;
  let unlisten: (() => void) | null = null;

  const deliver = (l: LiveStream[]) => {
    for (const cb of [...subs.keys()]) cb(l);
  };

  function request(fromTimer: boolean): void {
    if (!env.active() || running) return;
    if (!fromTimer && list !== null && lastStart !== null && env.now() - lastStart < MIN_GAP_MS) return;
    lastStart = env.now();
    running = env
      .fetch()
      .catch(() => null)
      .then((got) => {
        if (!subs.size) return;
        if (got) list = got;
        deliver(got ?? freshOnly(list ?? [], env.now()));
      })
      .finally(() => {
        running = null;
      });
  }

  function arm(): void {
    if (timer !== null) env.clearTimer(timer);
    timer = null;
    if (!subs.size) return;
    const every = Math.min(...subs.values());
    timer = env.setTimer(() => {
      timer = null;
      request(true);
      arm();
    }, every);
  }

  function wake(): void {
    request(false);
    arm();
  }

  return {
    subscribe(cb, intervalMs = POLL_MS) {
      const first = subs.size === 0;
      subs.set(cb, intervalMs);
      if (first) unlisten = env.listen(wake);
      if (list === null) {
        const cached = env.readCache();
        if (cached.length) list = cached;
      }
      if (list && list.length) cb(freshOnly(list, env.now()));
      request(false);
      arm();
      return () => {
        if (!subs.delete(cb)) return;
        if (subs.size) {
          arm();
          return;
        }
        unlisten?.();
        unlisten = null;
        if (timer !== null) env.clearTimer(timer);
        timer = null;
      };
    },
    current: () => freshOnly(list ?? [], env.now()),
    async idle() {
      while (running) await running;
    },
  };
}

function browserEnv(): PollerEnv {
  return {
    now: () => Date.now(),
    fetch: () => fetchStreams(),
    readCache: () => cachedStreams(),
    active: () => typeof document === "undefined" || document.visibilityState === "visible" || document.hasFocus(),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    listen(wake) {
      const onVisible = () => {
        if (document.visibilityState === "visible") wake();
      };
      document.addEventListener("visibilitychange", onVisible);
      for (const name of ["focus", "online", "pageshow"]) window.addEventListener(name, wake);
      return () => {
        document.removeEventListener("visibilitychange", onVisible);
        for (const name of ["focus", "online", "pageshow"]) window.removeEventListener(name, wake);
      };
    },
  };
}

let pagePoller: StreamPoller | null = null;
/** The page's one poller. */
export function streamPoller(): StreamPoller {
  pagePoller ??= createStreamPoller(browserEnv());
  return pagePoller;
}
