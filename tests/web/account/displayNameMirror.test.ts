import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDisplayNameMirror, DISPLAY_NAME_KEY } from "../../../lib/account/displayNameMirror";
import { patchSettings, readSettings, writeJson } from "../../../lib/store/localStore";
import { K } from "../../../lib/store/keys";
import { T0, flush, freshStore, stamp } from "../store/helpers";

// The shell as the mirror sees it: the shared store's value and the "shared-store" event.
function shell(shared: string | null) {
  let asked = () => {};
  let listened = () => {};
  const reached = Promise.all([new Promise<void>((r) => (asked = r)), new Promise<void>((r) => (listened = r))]);
  const state = { shared, gets: 0, sets: [] as string[], fire: (_key: string) => {}, reached };
  const g = globalThis as Record<string, unknown>;
  g.window = {
    __TORAVEL_ONE_APP__: true,
    __TORAVEL__: {
      invoke: (cmd: string, args: Record<string, unknown>) => {
        if (cmd === "shared_get") {
          state.gets++;
          asked();
          return Promise.resolve(state.shared);
        }
        if (cmd === "shared_set") {
          state.shared = args.value as string;
          state.sets.push(args.value as string);
          return Promise.resolve(true);
        }
        return Promise.reject("unknown");
      },
      listen: (_event: string, handler: (e: { payload: unknown }) => void) => {
        state.fire = (key) => handler({ payload: key });
        listened();
        return Promise.resolve(() => {});
      },
    },
  };
  current = state;
  return state;
}

const stamped = (name: string, ms: number) => JSON.stringify({ name, at: stamp(ms) });
const sentNames = (sets: string[]) => sets.map((s) => JSON.parse(s).name);
// The bridge loads its parts lazily: reading those modules is real I/O, slow on a busy machine, so
// they are loaded once before the tests, and each start is awaited until its question and its
// listener have reached the shell (not for a fixed time); from there a few turns bring every
// answer back.
beforeAll(async () => {
  await Promise.all([import("../../../lib/bridge/invokeModule"), import("../../../lib/bridge/webviewWindow")]);
}, 60_000);
let current: { reached: Promise<unknown> } = { reached: Promise.resolve() };
const settle = async () => {
  await current.reached;
  for (let i = 0; i < 10; i++) await flush();
};
let stop = () => {};

afterEach(() => {
  stop();
  delete (globalThis as Record<string, unknown>).window;
});

describe("display name mirror at a window's start", () => {
  it.each([
    {
      what: "a kill left the shared store a name older than the saved local one: the local name stays and goes out",
      local: { displayName: "Newer", settingsUpdatedAt: stamp(T0 + 5000) },
      shared: stamped("Older", T0 + 1000),
      name: "Newer",
      sent: ["Newer"],
    },
    {
      what: "the other window's newer name is adopted and not echoed",
      local: { displayName: "Mine", settingsUpdatedAt: stamp(T0) },
      shared: stamped("From SF6", T0 + 1000),
      name: "From SF6",
      sent: [],
    },
    {
      what: "an older build's bare name is adopted by settings that carry no stamp",
      local: { displayName: "Local" },
      shared: "Shared Name",
      name: "Shared Name",
      sent: [],
    },
    {
      what: "an older build's bare name does not replace a stamped local name",
      local: { displayName: "Local", settingsUpdatedAt: stamp(T0) },
      shared: "Shared Name",
      name: "Local",
      sent: ["Local"],
    },
    {
      what: "an empty shared key is filled from the local name",
      local: { displayName: "  Me  ", settingsUpdatedAt: stamp(T0) },
      shared: null,
      name: "  Me  ",
      sent: ["Me"],
    },
  ])("$what", async ({ local, shared, name, sent }) => {
    const sh = shell(shared);
    freshStore({ now: T0 + 10_000 });
    writeJson(K.settings, local);
    stop = startDisplayNameMirror();
    await settle();
    expect(readSettings().displayName).toBe(name);
    expect(sentNames(sh.sets)).toEqual(sent);
  });

  it("a name written while the shared value was on its way is not replaced by it", async () => {
    const sh = shell(stamped("Before", T0));
    const store = freshStore({ now: T0 + 1000 });
    writeJson(K.settings, { displayName: "Before", settingsUpdatedAt: stamp(T0) });
    stop = startDisplayNameMirror();
    store.advance(1000);
    patchSettings({ displayName: "Typed" });
    await settle();
    expect(readSettings().displayName).toBe("Typed");
    expect(JSON.parse(sh.shared!)).toEqual({ name: "Typed", at: stamp(T0 + 2000) });
  });
});

describe("display name mirror while both windows run", () => {
  it("adopts the other window's change, and sends its own with the settings' stamp", async () => {
    const sh = shell(stamped("A", T0));
    const store = freshStore({ now: T0 + 1000 });
    writeJson(K.settings, { displayName: "A", settingsUpdatedAt: stamp(T0) });
    stop = startDisplayNameMirror();
    await settle();
    sh.shared = stamped("B", T0 + 2000);
    sh.fire(DISPLAY_NAME_KEY);
    await settle();
    expect(readSettings().displayName).toBe("B");
    expect(sh.sets).toEqual([]);
    store.advance(5000);
    patchSettings({ displayName: "C" });
    await settle();
    expect(sh.sets.map((s) => JSON.parse(s))).toEqual([{ name: "C", at: stamp(T0 + 6000) }]);
  });
});

describe("display name mirror between a quick window and a slow one", () => {
  // The other window changed the name twice in quick succession; this window, busy, took the first
  // change over only after the second was made. Stamped with its own time, the first change looked
  // newer than the second: this window sent it back and the other window took it, so the name the
  // other window had saved was gone there too (the kill test's lost setting).
  it("a name taken over keeps the other window's stamp, so the other window's next name is taken over too", async () => {
    const sh = shell(stamped("A", T0));
    const store = freshStore({ now: T0 + 1000 });
    writeJson(K.settings, { displayName: "A", settingsUpdatedAt: stamp(T0) });
    stop = startDisplayNameMirror();
    await settle();
    sh.shared = stamped("B", T0 + 2000);
    store.advance(9000);
    sh.fire(DISPLAY_NAME_KEY);
    await settle();
    expect(readSettings().displayName).toBe("B");
    sh.shared = stamped("C", T0 + 3000);
    sh.fire(DISPLAY_NAME_KEY);
    await settle();
    expect(sentNames(sh.sets)).toEqual([]);
    expect(readSettings()).toMatchObject({ displayName: "C", settingsUpdatedAt: stamp(T0 + 3000) });
  });

  it("taking a name over never moves the settings' stamp back", async () => {
    const sh = shell(stamped("A", T0));
    freshStore({ now: T0 + 10_000 });
    writeJson(K.settings, { displayName: "A", settingsUpdatedAt: stamp(T0 + 2000) });
    stop = startDisplayNameMirror();
    await settle();
    // As new as the local settings: taken over, and the stamp stays where it was.
    sh.shared = stamped("B", T0 + 2000);
    sh.fire(DISPLAY_NAME_KEY);
    await settle();
    expect(readSettings()).toMatchObject({ displayName: "B", settingsUpdatedAt: stamp(T0 + 2000) });
  });
});
