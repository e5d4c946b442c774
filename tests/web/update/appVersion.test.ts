import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ answer: null as string | null, calls: 0 }));
vi.mock("../../../lib/bridge/backendBridge", () => ({
  getAppVersion: async () => {
    bridge.calls++;
    return bridge.answer;
  },
}));

const { appVersion, loadAppVersion, resetAppVersion } = await import("../../../lib/releases/appVersion");
const { builtInReleaseVersion, fullList } = await import("../../../lib/releases/releaseNotes");

afterEach(() => {
  resetAppVersion();
  bridge.answer = null;
  bridge.calls = 0;
});

describe("the version the pages show", () => {
  it("is the native program's own version when no shell answers", () => {
    // The native program's version is the project's, set once in the top CMakeLists.txt.
    const native = /project\(toravel VERSION (\S+)/.exec(readFileSync("CMakeLists.txt", "utf8"))?.[1];
    expect(native).toMatch(/^\d+\.\d+\.\d+$/);
    expect(builtInReleaseVersion()).toBe(native);
    for (const game of ["tekken8", "sf6"] as const) expect(fullList("en", game)[0].version).toBe(native);
  });

  it("switches to the shell's answer, asked once for every reader", async () => {
    bridge.answer = "6.3.1";
    expect(appVersion()).toBe(builtInReleaseVersion());
    const [a, b] = await Promise.all([loadAppVersion(), loadAppVersion()]);
    expect([a, b, appVersion()]).toEqual(["6.3.1", "6.3.1", "6.3.1"]);
    await loadAppVersion();
    expect(bridge.calls).toBe(1);
  });

  it("keeps the built-in version when the shell has none", async () => {
    expect(await loadAppVersion()).toBeNull();
    expect(appVersion()).toBe(builtInReleaseVersion());
  });
});
