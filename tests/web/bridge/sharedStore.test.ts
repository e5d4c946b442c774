import { afterEach, describe, expect, it, vi } from "vitest";

class MemoryStorage {
  map = new Map<string, string>();
  getItem(k: string) {
    return this.map.has(k) ? this.map.get(k)! : null;
  }
  setItem(k: string, v: string) {
    this.map.set(k, v);
  }
  removeItem(k: string) {
    this.map.delete(k);
  }
}

function setup({ oneApp = true, shell = true, game = "tekken8" } = {}) {
  const shared = new Map<string, string>();
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const local = new MemoryStorage();
  const g = globalThis as Record<string, unknown>;
  g.localStorage = local;
  g.__TORAVEL_GAME_BUILD__ = game;
  g.window = {
    __TORAVEL_ONE_APP__: oneApp ? true : undefined,
    __TORAVEL__: shell
      ? {
          invoke: (cmd: string, args: Record<string, unknown>) => {
            calls.push({ cmd, args });
            if (cmd === "shared_get") return Promise.resolve(shared.get(args.key as string) ?? null);
            if (cmd === "shared_set") {
              if (args.value === null) shared.delete(args.key as string);
              else shared.set(args.key as string, args.value as string);
              return Promise.resolve(true);
            }
            return Promise.reject("unknown");
          },
          listen: () => Promise.resolve(() => {}),
        }
      : undefined,
  };
  return { shared, calls, local };
}

async function load() {
  vi.resetModules();
  return import("../../../lib/bridge/sharedStore");
}

afterEach(() => {
  const g = globalThis as Record<string, unknown>;
  delete g.window;
  delete g.localStorage;
  delete g.__TORAVEL_GAME_BUILD__;
});

describe("shared store adapter", () => {
  it("moves a value only the TEKKEN 8 window's storage holds into the shared store", async () => {
    const { shared, local } = setup({ game: "tekken8" });
    local.setItem("sb-auth", "token-record");
    const { sharedSessionStorage } = await load();
    expect(await sharedSessionStorage.getItem("sb-auth")).toBe("token-record");
    expect(shared.get("sb-auth")).toBe("token-record");
  });

  it("answers null in the Street Fighter 6 window for a value only local storage holds", async () => {
    const { shared, local } = setup({ game: "sf6" });
    local.setItem("sb-auth", "token-record");
    const { sharedSessionStorage } = await load();
    expect(await sharedSessionStorage.getItem("sb-auth")).toBeNull();
    expect(shared.size).toBe(0);
  });

  it("writes and removes on both sides", async () => {
    const { shared, local } = setup();
    const { sharedSessionStorage } = await load();
    await sharedSessionStorage.setItem("k", "v");
    expect([local.getItem("k"), shared.get("k")]).toEqual(["v", "v"]);
    await sharedSessionStorage.removeItem("k");
    expect([local.getItem("k"), shared.has("k")]).toEqual([null, false]);
  });

  it.each([
    [{ oneApp: false, shell: true }],
    [{ oneApp: true, shell: false }],
  ])("does nothing outside one-app mode in the shell (%j)", async (opts) => {
    const { calls } = setup(opts);
    const { sharedGet, sharedSet, onSharedStore } = await load();
    expect(await sharedGet("k")).toBeNull();
    await sharedSet("k", "v");
    const un = await onSharedStore(() => {});
    expect(() => un()).not.toThrow();
    expect(calls).toEqual([]);
  });

  it("turns every failure into null or nothing", async () => {
    setup();
    (globalThis as { window: { __TORAVEL__: { invoke: unknown } } }).window.__TORAVEL__.invoke = () => Promise.reject("broken");
    const { sharedGet, sharedSet } = await load();
    expect(await sharedGet("k")).toBeNull();
    await expect(sharedSet("k", "v")).resolves.toBeUndefined();
  });
});
