// Shared set-up: a fresh store on an in-memory storage with a movable clock.
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";

export const T0 = Date.parse("2026-03-01T12:00:00.000Z");

export interface TestStore {
  storage: MemoryStorage;
  events: EventTarget;
  clock: { now: number };
  advance(ms: number): void;
}

export function freshStore(opts: { quota?: number; hints?: boolean; now?: number; uuid?: boolean } = {}): TestStore {
  const storage = new MemoryStorage(opts.quota ?? Infinity);
  const events = new EventTarget();
  const clock = { now: opts.now ?? T0 };
  let n = 0;
  configureStore({
    storage,
    events,
    now: () => clock.now,
    hasUserAgentData: () => opts.hints ?? false,
    randomUUID: opts.uuid === false ? null : () => `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}`,
  });
  return { storage, events, clock, advance: (ms) => (clock.now += ms) };
}

export const stamp = (ms: number) => new Date(ms).toISOString();
export const flush = () => new Promise<void>((r) => setTimeout(r, 0));
