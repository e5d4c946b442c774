// A pull through the real local store: sessions are acknowledged only once they are stored, so a
// full store keeps them in the native file for the next pull.
import { describe, expect, it } from "vitest";
import { K } from "../../../lib/store/keys";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { mergeLocalSessions, readLocalSessions, runningSession, setRunningSession } from "../../../lib/playtime/sessions";
import { createPlaytimeSync, type PulledView } from "../../../lib/playtime/sync";

function device(storage: MemoryStorage, native: { sessions: { s: number; e: number }[] }) {
  configureStore({ storage });
  const acks: number[] = [];
  const sync = createPlaytimeSync({
    game: "tekken8",
    desktop: () => true,
    configured: () => false,
    hidden: () => false,
    now: () => 0,
    client: async () => null,
    userId: () => null,
    dataBelongsTo: () => true,
    pull: async (): Promise<PulledView> => ({ enabled: true, open: { s: 10_000, l: 20_000, m: false }, sessions: native.sessions.slice() }),
    ack: async (until) => {
      acks.push(until);
      native.sessions = native.sessions.filter((x) => x.e > until);
    },
    setEnabled: async () => {},
    trackingOn: () => true,
    readLocal: readLocalSessions,
    mergeLocal: mergeLocalSessions,
    running: runningSession,
    setRunning: setRunningSession,
  });
  return { sync, acks };
}

describe("pulling into the local store", () => {
  it("does not acknowledge sessions the full store refused, and acknowledges them once stored", async () => {
    const native = { sessions: [{ s: 1_000, e: 2_000 }, { s: 3_000, e: 4_000 }] };
    const storage = new MemoryStorage(40);
    const { sync, acks } = device(storage, native);
    await sync.pull();
    expect(acks).toEqual([]);
    expect(native.sessions.length).toBe(2);
    expect(storage.getItem(K.playtime)).toBeNull();
    expect(runningSession()).toEqual({ s: 10_000, l: 20_000, m: false });
    storage.quota = Infinity;
    await sync.pull();
    expect(acks).toEqual([4_000]);
    expect(native.sessions).toEqual([]);
    expect(readLocalSessions()).toEqual([{ s: 1_000, e: 2_000 }, { s: 3_000, e: 4_000 }]);
  });
});
