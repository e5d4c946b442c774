import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Bridge = typeof import("../../../lib/bridge/backendBridge");

interface FakeShell {
  calls: { cmd: string; args: unknown }[];
  replies: Record<string, { value?: unknown; reject?: unknown }>;
  emit(event: string, payload: unknown): void;
  listeners: Record<string, ((e: { event: string; payload: unknown }) => void)[]>;
  updaterChecks: number;
}

function installShell(extra: Record<string, unknown> = {}): FakeShell {
  const fake: FakeShell = {
    calls: [],
    replies: {},
    listeners: {},
    updaterChecks: 0,
    emit(event, payload) {
      for (const h of fake.listeners[event] ?? []) h({ event, payload });
    },
  };
  const g = globalThis as unknown as { window: Record<string, unknown> };
  g.window = {
    open: vi.fn(),
    __TORAVEL__: {
      label: "main",
      invoke: (cmd: string, args: unknown) => {
        fake.calls.push({ cmd, args });
        const r = fake.replies[cmd];
        if (r && "reject" in r) return Promise.reject(r.reject);
        return Promise.resolve(r?.value ?? null);
      },
      listen: (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
        (fake.listeners[event] ??= []).push(handler);
        return Promise.resolve(() => {
          fake.listeners[event] = (fake.listeners[event] ?? []).filter((h) => h !== handler);
        });
      },
      window: { isVisible: () => Promise.resolve(false), onFocusChanged: () => Promise.resolve(() => {}) },
      app: { getVersion: () => Promise.resolve("6.2.0") },
      updater: {
        check: () => {
          fake.updaterChecks++;
          return Promise.resolve(null);
        },
      },
      process: { relaunch: () => Promise.resolve() },
    },
    ...extra,
  };
  return fake;
}

function plainBrowser(): { open: ReturnType<typeof vi.fn> } {
  const open = vi.fn();
  (globalThis as unknown as { window: unknown }).window = { open };
  return { open };
}

async function freshBridge(): Promise<Bridge> {
  vi.resetModules();
  return import("../../../lib/bridge/backendBridge");
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

// [call, command, arguments sent, value outside the shell]
const COMMANDS: [string, (b: Bridge) => Promise<unknown>, string, Record<string, unknown>, unknown][] = [
  ["startOauthServer", (b) => b.startOauthServer("en", "s".repeat(43)), "start_oauth_server", { lang: "en", state: "s".repeat(43) }, null],
  ["stashWrite", (b) => b.stashWrite("{}"), "stash_write", { json: "{}" }, false],
  ["captureNow", (b) => b.captureNow(), "capture_now", {}, undefined],
  ["setAutoScan", (b) => b.setAutoScan(true, "toggle"), "set_auto_scan", { enabled: true, why: "toggle" }, undefined],
  ["setScanOnlineOnly", (b) => b.setScanOnlineOnly(false), "set_scan_online_only", { enabled: false }, undefined],
  ["setResidency", (b) => b.setResidency(true, "ja"), "set_residency", { enabled: true, lang: "ja" }, false],
  ["getPackagedAutostartState", (b) => b.getPackagedAutostartState(), "get_packaged_autostart_state", {}, null],
  ["openStartupSettings", (b) => b.openStartupSettings(), "open_startup_settings", {}, undefined],
  ["notifyUiReady", (b) => b.notifyUiReady(), "notify_ui_ready", {}, undefined],
  ["playtimePull", (b) => b.playtimePull(), "playtime_pull", {}, null],
  ["playtimeAck", (b) => b.playtimeAck(1700), "playtime_ack", { until: 1700 }, undefined],
  ["playtimeSetEnabled", (b) => b.playtimeSetEnabled(true), "playtime_set_enabled", { enabled: true }, undefined],
  ["playtimeClear", (b) => b.playtimeClear(), "playtime_clear", {}, undefined],
  ["getScanStatus", (b) => b.getScanStatus(), "get_scan_status", {}, false],
  ["getLastMissReport", (b) => b.getLastMissReport(), "get_last_miss_report", {}, null],
  ["getLastFiredReport", (b) => b.getLastFiredReport(), "get_last_fired_report", {}, null],
  ["firedCorrectScore", (b) => b.firedCorrectScore("A", "B"), "fired_correct_score", { from: "A", to: "B" }, null],
  ["getLastPlayerNames", (b) => b.getLastPlayerNames(), "get_last_player_names", {}, null],
  ["listWindows", (b) => b.listWindows(), "list_windows", {}, []],
  ["setScanWindow", (b) => b.setScanWindow("Cam"), "set_scan_window", { title: "Cam" }, undefined],
  ["setDebugWindow", (b) => b.setDebugWindow("Dbg"), "set_debug_window", { title: "Dbg" }, undefined],
  ["getScanlabState", (b) => b.getScanlabState(), "get_scanlab_state", {}, ""],
  ["getHotkeyRegistered", (b) => b.getHotkeyRegistered(), "get_hotkey_registered", {}, true],
  ["setOcrHotkey", (b) => b.setOcrHotkey("Control+Alt+F5"), "set_ocr_hotkey", { accelerator: "Control+Alt+F5" }, false],
  ["saveHidden", (b) => b.saveHidden("Bryan-1", true), "save_hidden", { wavuId: "Bryan-1", hidden: true, reason: "" }, false],
  ["saveDupResolved", (b) => b.saveDupResolved("Bryan-1", 2, false), "save_dup_resolved", { wavuId: "Bryan-1", num: 2, dropped: false, reason: "" }, false],
  ["saveHitState", (b) => b.saveHitState("Bryan-1", "launch"), "save_hit_state", { wavuId: "Bryan-1", state: "launch", note: "" }, false],
  ["bbcLogin", (b) => b.bbcLogin(), "bbc_login", {}, undefined],
  ["bbcFetch", (b) => b.bbcFetch("1234"), "bbc_fetch", { sid: "1234" }, undefined],
  ["bbcLogout", (b) => b.bbcLogout(), "bbc_logout", {}, undefined],
  ["setGameMode", (b) => b.setGameMode("sf6"), "set_game_mode", { mode: "sf6" }, null],
  ["scanTrace", (b) => b.scanTrace("tick", 12), "scan_trace", { kind: "tick", ms: 12, hidden: false }, undefined],
  ["openMovePage", (b) => b.openMovePage("https://tekkendocs.com/t8/bryan"), "open_move_page", { url: "https://tekkendocs.com/t8/bryan" }, undefined],
  ["openClipPage", (b) => b.openClipPage("https://youtu.be/x"), "open_clip_page", { url: "https://youtu.be/x" }, undefined],
  ["openUrl", (b) => b.openUrl("https://example.com/"), "open_url", { url: "https://example.com/" }, undefined],
];

describe("commands inside the desktop shell", () => {
  it.each(COMMANDS)("%s sends exactly the command's argument names", async (_name, run, cmd, args) => {
    const shell = installShell();
    const bridge = await freshBridge();
    await run(bridge);
    expect(shell.calls).toEqual([{ cmd, args }]);
  });

  it("lets the rejection text of a strict command reach the caller", async () => {
    const shell = installShell();
    shell.replies.capture_now = { reject: "TEKKEN 8 が起動していません（ゲームを起動してからお試しください）" };
    const bridge = await freshBridge();
    await expect(bridge.captureNow()).rejects.toBe("TEKKEN 8 が起動していません（ゲームを起動してからお試しください）");
  });

  it("swallows the failures of the wrappers that promise a value", async () => {
    const shell = installShell();
    for (const cmd of ["stash_write", "get_last_player_names", "set_game_mode", "scan_trace"]) shell.replies[cmd] = { reject: "boom" };
    const bridge = await freshBridge();
    expect(await bridge.stashWrite("{}")).toBe(false);
    expect(await bridge.getLastPlayerNames()).toBeNull();
    expect(await bridge.setGameMode("tekken8")).toBeNull();
    await expect(bridge.scanTrace("x", 1)).resolves.toBeUndefined();
  });

  it("writes a trace line when switching auto-scan on fails, and still rejects", async () => {
    const shell = installShell();
    shell.replies.set_auto_scan = { reject: "no" };
    const bridge = await freshBridge();
    await expect(bridge.setAutoScan(true, "toggle")).rejects.toBe("no");
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(shell.calls.map((c) => c.cmd)).toEqual(["set_auto_scan", "scan_trace"]);
    expect(shell.calls[1].args).toEqual({ kind: "autoscan-on-failed", ms: 0, hidden: false });
  });

  it("falls back to the system browser when the move-list window refuses a page", async () => {
    const shell = installShell();
    shell.replies.open_move_page = { reject: "TekkenDocsのページ以外は小窓で開きません" };
    const bridge = await freshBridge();
    await bridge.openMovePage("https://example.com/page");
    expect(shell.calls.map((c) => c.cmd)).toEqual(["open_move_page", "open_url"]);
  });

  it("never opens a URL that is not http or https", async () => {
    const shell = installShell();
    const bridge = await freshBridge();
    for (const url of ["javascript:alert(1)", "file:///etc/passwd", "ms-settings:startupapps", "", "not a url"]) {
      await bridge.openUrl(url);
      await bridge.openMovePage(url);
      await bridge.openClipPage(url);
    }
    expect(shell.calls).toEqual([]);
    expect((globalThis as unknown as { window: { open: ReturnType<typeof vi.fn> } }).window.open).not.toHaveBeenCalled();
  });

  it("answers the window probes from the shell", async () => {
    installShell();
    const bridge = await freshBridge();
    expect(bridge.isDesktopShell()).toBe(true);
    expect(await bridge.isWindowVisible()).toBe(false);
    expect(await bridge.getAppVersion()).toBe("6.2.0");
  });
});

describe("outside the desktop shell", () => {
  it.each(COMMANDS.filter(([name]) => !name.startsWith("open")))("%s returns its fixed fallback and sends nothing", async (_n, run, _c, _a, fallback) => {
    plainBrowser();
    const bridge = await freshBridge();
    expect(await run(bridge)).toEqual(fallback);
  });

  it("opens outside pages in a new tab without opener or referrer", async () => {
    const { open } = plainBrowser();
    const bridge = await freshBridge();
    await bridge.openUrl("https://example.com/a");
    await bridge.openMovePage("https://example.com/b");
    await bridge.openClipPage("https://example.com/c");
    expect(open.mock.calls).toEqual([
      ["https://example.com/a", "_blank", "noopener,noreferrer"],
      ["https://example.com/b", "_blank", "noopener,noreferrer"],
      ["https://example.com/c", "_blank", "noopener,noreferrer"],
    ]);
  });

  it("rejects a scan-window preview instead of inventing one", async () => {
    plainBrowser();
    const bridge = await freshBridge();
    await expect(bridge.previewScanWindow("Cam")).rejects.toBeTypeOf("string");
  });

  it("gives the probes and listeners their fallbacks", async () => {
    plainBrowser();
    const bridge = await freshBridge();
    expect(bridge.isDesktopShell()).toBe(false);
    expect(bridge.isPackagedBuild()).toBe(false);
    expect(await bridge.getAppVersion()).toBeNull();
    expect(await bridge.isWindowVisible()).toBe(true);
    expect(await bridge.checkForUpdate()).toBeNull();
    const unlistens = await Promise.all([
      bridge.onOcrResult(() => {}),
      bridge.onScanFired(() => {}),
      bridge.onBbcEvents(() => {}),
      bridge.onWindowFocusChanged(() => {}),
    ]);
    for (const un of unlistens) expect(() => un()).not.toThrow();
  });
});

describe("events", () => {
  let shell: FakeShell;
  let bridge: Bridge;
  beforeEach(async () => {
    shell = installShell();
    bridge = await freshBridge();
  });

  it("normalises scan-fired payloads", async () => {
    const got: unknown[] = [];
    await bridge.onScanFired((v) => got.push(v));
    shell.emit("scan-fired", true);
    shell.emit("scan-fired", { low: 1, twin: ["A", 2] });
    shell.emit("scan-fired", null);
    shell.emit("scan-fired", { low: true, twin: "A" });
    expect(got).toEqual([
      { low: true, twin: [] },
      { low: false, twin: ["A"] },
      { low: false, twin: [] },
      { low: true, twin: [] },
    ]);
  });

  it("passes only L and R from sf6-you", async () => {
    const got: unknown[] = [];
    await bridge.onSf6You((v) => got.push(v));
    for (const p of ["L", "X", "R", "l", null, 1]) shell.emit("sf6-you", p);
    expect(got).toEqual(["L", "R"]);
  });

  it("parses round marks and drops a payload that is not JSON", async () => {
    const got: unknown[] = [];
    await bridge.onRoundMarks((v) => got.push(v));
    shell.emit("round-marks", '{"left":2,"right":1}');
    shell.emit("round-marks", "{not json");
    expect(got).toEqual([{ left: 2, right: 1 }]);
  });

  it("gives an empty object for null player names", async () => {
    const got: unknown[] = [];
    await bridge.onPlayerNames((v) => got.push(v));
    shell.emit("player-names", null);
    shell.emit("player-names", { left: "A" });
    expect(got).toEqual([{}, { left: "A" }]);
  });

  it("removes all three battle-log listeners with one unlisten", async () => {
    const got: unknown[] = [];
    const un = await bridge.onBbcEvents((kind, p) => got.push([kind, p]));
    shell.emit("bbc-sid", "123");
    shell.emit("bbc-error", "timeout");
    shell.emit("bbc-battlelog", "[]");
    un();
    shell.emit("bbc-sid", "456");
    expect(got).toEqual([
      ["sid", "123"],
      ["error", "timeout"],
      ["battlelog", "[]"],
    ]);
    expect(Object.values(shell.listeners).every((l) => l.length === 0)).toBe(true);
  });

  it("calls back without a value for the bare events", async () => {
    const got: unknown[][] = [];
    await bridge.onScanStart((...a: unknown[]) => got.push(a));
    shell.emit("scan-start", { ignored: true });
    expect(got).toEqual([[]]);
  });
});

describe("playtime document", () => {
  it.each([
    ['{"v":1,"off":false,"open":{"s":1,"l":5,"m":0},"sessions":[{"s":0,"e":1}]}', { enabled: true, open: { s: 1, l: 5, m: false }, sessions: [{ s: 0, e: 1 }] }],
    ['{"v":1,"off":true,"open":{"s":1},"sessions":null}', { enabled: false, open: null, sessions: [] }],
    ["not json", null],
  ])("reads %s", async (text, want) => {
    const shell = installShell();
    shell.replies.playtime_pull = { value: text };
    const bridge = await freshBridge();
    expect(await bridge.playtimePull()).toEqual(want);
  });
});

describe("update check", () => {
  it("asks whether the build is packaged once however often it checks", async () => {
    const shell = installShell();
    shell.replies.is_msix_package = { value: false };
    const bridge = await freshBridge();
    await bridge.checkForUpdate();
    await bridge.checkForUpdate({ recheck: true });
    expect(shell.calls.filter((c) => c.cmd === "is_msix_package")).toHaveLength(1);
    expect(shell.updaterChecks).toBe(2);
  });

  it("answers null in the packaged build without asking the updater", async () => {
    const shell = installShell({ __TORAVEL_MSIX__: true });
    const bridge = await freshBridge();
    expect(await bridge.checkForUpdate()).toBeNull();
    expect(shell.updaterChecks).toBe(0);
    expect(shell.calls).toEqual([]);
  });
});
