import { beforeEach, describe, expect, it, vi } from "vitest";

// The bridge is replaced: each listen call hands back a promise the test settles by hand, and
// every command is recorded with the listens that were in place when it was sent.
const calls: string[] = [];
const pending: Array<() => void> = [];
vi.mock("../../../lib/bridge/backendBridge", () => {
  const listen = (name: string) => () =>
    new Promise<() => void>((resolve) => {
      pending.push(() => {
        calls.push("listen:" + name);
        resolve(() => calls.push("unlisten:" + name));
      });
    });
  const command = (name: string) => vi.fn(async () => void calls.push(name));
  return {
    isDesktopShell: () => true,
    onOcrResult: listen("ocr"),
    onScanFired: listen("fired"),
    onScanMiss: listen("miss"),
    onCaptureFallback: listen("fallback"),
    onCaptureDead: listen("dead"),
    onScanSkipped: listen("skipped"),
    onOcrError: listen("ocr-error"),
    onScanStart: listen("start"),
    onSf6Result: listen("sf6-result"),
    onSf6You: listen("sf6-you"),
    setAutoScan: command("set_auto_scan"),
    setOcrHotkey: command("set_ocr_hotkey"),
    setScanOnlineOnly: command("set_scan_online_only"),
    setScanWindow: command("set_scan_window"),
    getAppVersion: async () => null,
    firedCorrectScore: vi.fn(),
    getLastFiredReport: vi.fn(),
    getLastMissReport: vi.fn(),
    scanTrace: vi.fn(),
  };
});

const { listenToScans } = await import("../../../lib/scan/ScanListener");
const handler = new Proxy({}, { get: () => () => {} }) as Parameters<typeof listenToScans>[0];
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("the scan listener", () => {
  beforeEach(() => {
    calls.length = 0;
    pending.length = 0;
  });

  it.each([
    ["TEKKEN 8", false, 8],
    ["Street Fighter 6", true, 10],
  ])("switches auto scan on only after every %s listener is in place", async (_game, sf6, listeners) => {
    listenToScans(handler, sf6);
    expect(pending).toHaveLength(listeners);
    // All but the last listener answer: nothing may be sent yet.
    for (const settle of pending.slice(0, -1)) settle();
    await flush();
    expect(calls).not.toContain("set_auto_scan");
    pending[pending.length - 1]();
    await flush();
    expect(calls.filter((c) => c.startsWith("listen:"))).toHaveLength(listeners);
    expect(calls.at(-1)).toBe("set_auto_scan");
  });

  it("sends no settings when the page stops listening before the listeners are in place", async () => {
    const stop = listenToScans(handler, false);
    stop();
    for (const settle of pending) settle();
    await flush();
    expect(calls).not.toContain("set_auto_scan");
    expect(calls.filter((c) => c.startsWith("unlisten:"))).toHaveLength(8);
  });
});
