// The page bridge in a real browser: fixed fallbacks in plain Chromium, exact arguments and
// event normalisation against the scripted desktop shell.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { closeContext, startHarness } from "./harness.mjs";

let h;
let kitOrigin;
before(async () => {
  h = await startHarness();
  kitOrigin = await h.kit("tekken8");
});
after(async () => {
  await h?.close();
});

async function kitPage(opts = {}) {
  const p = await h.newPage({ origin: kitOrigin, ...opts });
  await p.page.goto(kitOrigin + "/kit");
  await p.page.waitForFunction(() => window.__kit);
  return p;
}

describe("in plain Chromium", () => {
  it("returns every wrapper's fallback and loads nothing of the shell", async () => {
    const { page, context, errors } = await kitPage();
    const got = await page.evaluate(async () => {
      const b = window.__kit.bridge;
      const un = await Promise.all([b.onOcrResult(() => {}), b.onScanFired(() => {}), b.onBbcEvents(() => {}), b.onWindowFocusChanged(() => {})]);
      un.forEach((f) => f());
      let preview;
      try {
        await b.previewScanWindow("x");
        preview = "resolved";
      } catch (e) {
        preview = typeof e;
      }
      return {
        shell: b.isDesktopShell(),
        windows: await b.listWindows(),
        hotkey: await b.getHotkeyRegistered(),
        visible: await b.isWindowVisible(),
        status: await b.getScanStatus(),
        scanlab: await b.getScanlabState(),
        version: await b.getAppVersion(),
        stash: await b.stashWrite("{}"),
        residency: await b.setResidency(true, "ja"),
        playtime: await b.playtimePull(),
        mode: await b.setGameMode("sf6"),
        shared: await window.__kit.shared.sharedGet("toravel.displayName"),
        preview,
      };
    });
    assert.deepEqual(got, {
      shell: false, windows: [], hotkey: true, visible: true, status: false, scanlab: "", version: null,
      stash: false, residency: false, playtime: null, mode: null, shared: null, preview: "string",
    });
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("opens an outside page in a new tab without an opener, and refuses other schemes", async () => {
    const { page, context } = await kitPage();
    const popup = context.waitForEvent("page");
    await page.evaluate(() => window.__kit.bridge.openUrl("https://example.com/frame-data"));
    const tab = await popup;
    assert.equal(await tab.evaluate(() => window.opener), null);
    await page.evaluate(async () => {
      await window.__kit.bridge.openUrl("javascript:alert(1)");
      await window.__kit.bridge.openUrl("file:///etc/passwd");
    });
    // Tabs reach the test in the order they were opened: once a later outside page's tab is here, a tab
    // either refused address had opened would be here too.
    const later = context.waitForEvent("page");
    await page.evaluate(() => window.__kit.bridge.openUrl("https://example.com/later"));
    const laterTab = await later;
    assert.deepEqual(context.pages(), [page, tab, laterTab]);
    await closeContext(context);
  });
});

describe("in the scripted desktop shell", () => {
  it("sends the argument names of the table and normalises the scan events", async () => {
    const { page, context } = await kitPage({ shell: { label: "main" } });
    const got = await page.evaluate(async () => {
      const b = window.__kit.bridge;
      const fired = [];
      const you = [];
      const marks = [];
      await b.onScanFired((v) => fired.push(v));
      await b.onSf6You((v) => you.push(v));
      await b.onRoundMarks((v) => marks.push(v));
      window.__toravelDispatch("scan-fired", "true");
      window.__toravelDispatch("scan-fired", JSON.stringify({ low: 1, twin: ["A", 2] }));
      window.__toravelDispatch("sf6-you", JSON.stringify("X"));
      window.__toravelDispatch("sf6-you", JSON.stringify("R"));
      window.__toravelDispatch("round-marks", JSON.stringify("{broken"));
      window.__toravelDispatch("round-marks", JSON.stringify(JSON.stringify({ l: 1, r: 0 })));
      // The frame's own start-up calls go on arriving on their own schedule: only the commands
      // sent here are compared, each of which the frame never sends by itself.
      const sent = new Set(["save_hit_state", "set_ocr_hotkey", "scan_trace", "open_clip_page"]);
      const from = window.__fakeShell.calls.length;
      await b.saveHitState("Bryan-1+2", "launch");
      await b.setOcrHotkey("Control+Alt+F5");
      await b.scanTrace("miss", 5);
      await b.openClipPage("https://youtu.be/abc");
      return { fired, you, marks, calls: window.__fakeShell.calls.slice(from).filter((c) => sent.has(c.cmd)) };
    });
    assert.deepEqual(got.fired, [{ low: true, twin: [] }, { low: false, twin: ["A"] }]);
    assert.deepEqual(got.you, ["R"]);
    assert.deepEqual(got.marks, [{ l: 1, r: 0 }]);
    assert.deepEqual(got.calls, [
      { cmd: "save_hit_state", args: { wavuId: "Bryan-1+2", state: "launch", note: "" } },
      { cmd: "set_ocr_hotkey", args: { accelerator: "Control+Alt+F5" } },
      { cmd: "scan_trace", args: { kind: "miss", ms: 5, hidden: false } },
      { cmd: "open_clip_page", args: { url: "https://youtu.be/abc" } },
    ]);
    await closeContext(context);
  });

  it("pushes the stored scan settings and the playtime switch at start", async () => {
    const settings = { ocrHotkey: "Control+Alt+F5", autoScan: true, scanOnlineOnly: false, scanMode: "console", scanWindowTitle: "Cam", playtime: false };
    const { page, context } = await kitPage({
      shell: {},
      init: { fn: (s) => localStorage.setItem("toravel.settings.v1", JSON.stringify(s)), arg: settings },
    });
    // The frame's background parts send these on their own schedule, "UI ready" among them: the
    // test waits until each has come, then checks each came once with the stored value.
    const pushed = ["set_ocr_hotkey", "set_auto_scan", "set_scan_online_only", "set_scan_window", "playtime_set_enabled", "notify_ui_ready"];
    await page.waitForFunction((cmds) => cmds.every((cmd) => window.__fakeShell.calls.some((c) => c.cmd === cmd)), pushed);
    const calls = await page.evaluate(() => window.__fakeShell.calls);
    const find = (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    assert.deepEqual(find("set_ocr_hotkey"), [{ accelerator: "Control+Alt+F5" }]);
    assert.deepEqual(find("set_auto_scan"), [{ enabled: true, why: "restore" }]);
    assert.deepEqual(find("set_scan_online_only"), [{ enabled: false }]);
    assert.deepEqual(find("set_scan_window"), [{ title: "Cam" }]);
    assert.deepEqual(find("playtime_set_enabled"), [{ enabled: false }]);
    assert.deepEqual(find("notify_ui_ready"), [{}]);
    await closeContext(context);
  });
});
