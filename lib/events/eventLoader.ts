// The event loader of a page: fetches the list at most once a day unless a newer version is
// announced, and hands every fetched list to its subscribers. Its effects come in as arguments.
import { isPlainObject } from "../store/localStore";
import type { EventItem } from "./eventItem";

export const REFETCH_MS = 86_400_000;

export interface EventsMeta {
  version: number | null;
  fetchedAt: number;
}

export interface EventLoaderDeps {
  now: () => number;
  readMeta: () => EventsMeta | null;
  writeMeta: (m: EventsMeta) => void;
  /** True when the cached list holds at least one event. */
  cacheHasEvents: () => boolean;
  readVersion: () => Promise<number | null>;
  fetchList: (version: number | null) => Promise<EventItem[] | null>;
  /** After every fetched list (the event notices). */
  afterFetch: (list: EventItem[]) => void;
}

export function metaFromValue(v: unknown): EventsMeta | null {
  if (!isPlainObject(v)) return null;
  const fetchedAt = v.fetchedAt;
  if (typeof fetchedAt !== "number" || !Number.isFinite(fetchedAt)) return null;
  const version = typeof v.version === "number" && Number.isFinite(v.version) ? v.version : null;
  return { version, fetchedAt };
}

export interface EventLoader {
  /** Hands `cb` the last fetched list at once, if any, then every list fetched from now on. */
  subscribe: (cb: (list: EventItem[]) => void) => () => void;
  /** An events version announced by the stream endpoint. */
  announce: (version: number) => void;
  /** Settles once no fetch is running (tests). */
  idle: () => Promise<void>;
}

const max = (...xs: (number | null)[]) => xs.reduce<number | null>((m, x) => (x === null ? m : m === null ? x : Math.max(m, x)), null);

export function createEventLoader(deps: EventLoaderDeps): EventLoader {
  const subs = new Set<(list: EventItem[]) => void>();
  let started = false;
  let known: number | null = null;
  let fetchedAt: number | null = null;
  let pending: number | null = null;
  let running: Promise<void> | null = null;
  // The last fetched list: a page that subscribes after a fetch (its effect ran late, or the header
  // asked first) starts from it instead of the cache it read before that fetch wrote it.
  let latest: EventItem[] | null = null;

  function start(): void {
    if (started) return;
    started = true;
    const meta = deps.readMeta();
    if (meta && deps.cacheHasEvents()) {
      known = meta.version;
      fetchedAt = meta.fetchedAt;
    }
  }

  function request(force: boolean): void {
    if (running) return;
    if (!force && fetchedAt !== null && deps.now() - fetchedAt < REFETCH_MS) return;
    running = run().then((again) => {
      running = null;
      if (again) request(true);
    });
  }

  /** One fetch; true when a newer version is still pending afterwards. */
  async function run(): Promise<boolean> {
    const begun = deps.now();
    // An announcement that lands while this fetch runs is newer than what it brings.
    const announced = pending;
    let list: EventItem[] | null = null;
    let version: number | null = null;
    try {
      version = await deps.readVersion();
    } catch {
      version = null;
    }
    try {
      list = await deps.fetchList(version);
    } catch {
      list = null;
    }
    if (!list) {
      pending = null;
      return false;
    }
    known = max(known, version, announced);
    fetchedAt = begun;
    latest = list;
    try {
      deps.writeMeta({ version: known, fetchedAt: begun });
    } catch {
      // the next page load fetches again
    }
    for (const cb of [...subs]) cb(list);
    try {
      deps.afterFetch(list);
    } catch {
      // notices are a nicety
    }
    if (pending !== null && (known === null || pending > known)) return true;
    pending = null;
    return false;
  }

  return {
    subscribe(cb) {
      start();
      subs.add(cb);
      if (latest) cb(latest);
      request(false);
      return () => {
        subs.delete(cb);
      };
    },
    announce(version) {
      if (!Number.isFinite(version)) return;
      if (fetchedAt === null) {
        if (subs.size) request(false);
        if (known === null || version > known) pending = max(pending, version);
        return;
      }
      if ((known !== null && version <= known) || (pending !== null && version <= pending)) return;
      pending = version;
      if (subs.size) request(true);
      else fetchedAt = null; // the next subscription fetches
    },
    async idle() {
      while (running) await running;
    },
  };
}
