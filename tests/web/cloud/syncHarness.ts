// One page of the sync under test: a fresh store on a virtual clock, a scripted service, and the page
// around the sync (reload, visibility, stash) recorded.
import { vi } from "vitest";
import { resetAuthForTests } from "../../../lib/account/authClient";
import { setDataClientSource } from "../../../lib/account/dataClient";
import { configureCloudSyncForTests, getSyncState, startCloudSync, type SyncState } from "../../../lib/cloud/cloudSync";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { exportSnapshot, type BackupSnapshot } from "../../../lib/store/snapshot";
import { FakeService, type FakeUser } from "./fakeService";

export const T0 = Date.parse("2026-03-01T12:00:00.000Z");
export const alice: FakeUser = { id: "user-alice", email: "alice@example.test", identities: [{ provider: "google" }] };
export const bob: FakeUser = { id: "user-bob", email: "bob@example.test", identities: [{ provider: "discord" }] };
export const anon: FakeUser = { id: "user-anon", is_anonymous: true };

export interface Page {
  storage: MemoryStorage;
  session: MemoryStorage;
  svc: FakeService;
  clock: { now: number };
  target: EventTarget;
  reloads: number;
  stashed: string[];
  visible: boolean;
  stop: () => void;
  advance(ms: number): Promise<void>;
  settle(): Promise<void>;
  state(): SyncState;
  /** A new page load on the same storage (after a reload). */
  reload(): Promise<void>;
}

export function sheet(id: string, extra: Record<string, unknown> = {}) {
  return { id, gameId: "tekken8", characterId: "char-" + id, createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-02T00:00:00.000Z", touched: true, cards: [], notes: [], ...extra };
}

export function matchLog(id: string, at = "2026-02-01T00:00:00.000Z") {
  return { id, createdAt: at, updatedAt: at, yourCharId: "char-a", oppCharId: "char-b", result: "win" };
}

/** A document as another device would hold it: every field empty unless given. */
export function doc(over: Partial<BackupSnapshot>): BackupSnapshot {
  const empty: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(exportSnapshot())) empty[k] = Array.isArray(v) ? [] : v && typeof v === "object" ? {} : v;
  return { ...empty, ...over } as BackupSnapshot;
}

export function openPage(opts: { storage?: MemoryStorage; session?: MemoryStorage; svc?: FakeService; clock?: { now: number }; user?: FakeUser | null; quota?: number } = {}): Page {
  const storage = opts.storage ?? new MemoryStorage(opts.quota ?? Infinity);
  const session = opts.session ?? new MemoryStorage();
  const clock = opts.clock ?? { now: T0 };
  const svc = opts.svc ?? new FakeService(() => clock.now);
  vi.stubGlobal("sessionStorage", session);
  let n = 0;
  const boot = () => {
    S.configureStore({ storage, events: new EventTarget(), now: () => clock.now, hasUserAgentData: () => false, randomUUID: () => `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}` });
    resetAuthForTests();
    svc.listeners.clear();
    svc.install();
  };
  boot();
  if (opts.user !== undefined) svc.session = opts.user ? { access_token: "at-" + opts.user.id, refresh_token: "rt", user: opts.user } : null;
  const page: Page = {
    storage,
    session,
    svc,
    clock,
    target: new EventTarget(),
    reloads: 0,
    stashed: [],
    visible: true,
    stop: () => {},
    async advance(ms) {
      clock.now += ms;
      await vi.advanceTimersByTimeAsync(ms);
    },
    async settle() {
      await vi.advanceTimersByTimeAsync(0);
      for (let i = 0; i < 5; i++) await Promise.resolve();
    },
    state: () => getSyncState(),
    async reload() {
      page.stop();
      boot();
      page.target = new EventTarget();
      wire();
      await page.settle();
    },
  };
  const wire = () => {
    configureCloudSyncForTests({
      reload: () => void page.reloads++,
      visible: () => page.visible,
      target: page.target,
      stash: async (text) => {
        page.stashed.push(text);
        return false;
      },
      saveScroll: () => {},
    });
    page.stop = startCloudSync();
  };
  wire();
  return page;
}

export function closeAll(): void {
  setDataClientSource(null);
  configureCloudSyncForTests(null);
  vi.unstubAllGlobals();
}

export const sheetsIn = () => S.readList<{ id: string }>(K.sheets).map((s) => s.id).sort();
export const logsIn = () => S.readList<{ id: string }>(K.matchLogs).map((s) => s.id).sort();
