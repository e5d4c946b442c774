// Where the frame-data files come from: one fetch function, one folder and one game per page life.
// Tests and the benchmark hand in their own fetch; configuring forgets everything loaded so far.
import { currentGameId, frameDataFolder, type GameId } from "../game/gameBuild";

export type FetchLike = (url: string) => Promise<{ ok: boolean; json(): Promise<unknown> }>;

export interface FrameDataSource {
  fetch: FetchLike;
  base: string;
  game: GameId;
}

function defaultSource(): FrameDataSource {
  return {
    fetch: (url) => (globalThis.fetch as FetchLike)(url),
    base: frameDataFolder(),
    game: currentGameId(),
  };
}

let source: FrameDataSource | null = null;
let version = 0;

/** Raised whenever a loader settles, so derived caches (search texts) know to rebuild. */
export function frameDataVersion(): number {
  return version;
}
const resetHooks: Array<() => void> = [];

export function frameDataSource(): FrameDataSource {
  if (!source) source = defaultSource();
  return source;
}

export function isSf6Data(): boolean {
  return frameDataSource().game === "sf6";
}

/** Registers module state to forget when the source changes. */
export function onFrameDataReset(hook: () => void): void {
  resetHooks.push(hook);
}

export function configureFrameData(over: Partial<FrameDataSource> = {}): void {
  source = { ...defaultSource(), ...over };
  version++;
  for (const hook of resetHooks) hook();
}

/** Fetches and parses one file of the folder; any failure is null, never an error. */
export async function fetchDataFile(file: string): Promise<unknown> {
  const src = frameDataSource();
  try {
    const res = await src.fetch(`${src.base}/${file}`);
    if (!res.ok) return null;
    return await res.json();
  } catch {
    return null;
  }
}

export const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

/** An object file: the parsed object, else {}. */
export async function fetchObjectFile<T = Record<string, unknown>>(file: string): Promise<T> {
  const v = await fetchDataFile(file);
  return (isObject(v) ? v : {}) as T;
}

/** An array file: the parsed array, else []. */
export async function fetchArrayFile<T = unknown>(file: string): Promise<T[]> {
  const v = await fetchDataFile(file);
  return Array.isArray(v) ? (v as T[]) : [];
}

/** One shared promise per loader: concurrent callers wait for one fetch; `forget` allows a reload. */
export function sharedLoader<T>(load: () => Promise<T>): { get: () => Promise<T>; forget: () => void; value: () => T | undefined; ready: () => boolean } {
  let promise: Promise<T> | null = null;
  let value: T | undefined;
  let settled = false;
  let generation = 0;
  const forget = () => {
    promise = null;
    value = undefined;
    settled = false;
    generation++;
  };
  onFrameDataReset(forget);
  return {
    get: () => {
      if (!promise) {
        const mine = generation;
        promise = load().then((v) => {
          if (mine === generation) {
            value = v;
            settled = true;
          }
          version++;
          return v;
        });
      }
      return promise;
    },
    forget,
    value: () => value,
    /** Loaded (for loaders whose value is nothing, the only way to tell). */
    ready: () => settled,
  };
}
