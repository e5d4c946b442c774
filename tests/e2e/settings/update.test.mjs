// The update prompt and the what's-new dialog in the frame, against the scripted shell's updater,
// on the virtual clock: the first check, the dialog's phases, the failure path and what's new.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { closeContext, startHarness } from "../harness.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

// Storage is seeded at the first load of a tab only, so a reload sees what the page wrote.
const init = (settings, extra = {}) => ({
  fn: ([s, x]) => {
    if (sessionStorage.getItem("test.seeded")) return;
    sessionStorage.setItem("test.seeded", "1");
    localStorage.setItem("toravel.settings.v1", JSON.stringify(s));
    for (const [k, v] of Object.entries(x)) localStorage.setItem(k, v);
  },
  arg: [{ residencyDefaultOnV1: true, ...settings }, extra],
});

async function openHome({ shell, settings = {}, storage = { "toravel.lastSeenVersion": "6.2.0" }, build = "tekken8" }) {
  const opened = await h.newPage({ build, shell, init: init(settings, storage) });
  await pausedClock(opened.page);
  await opened.page.goto(opened.origin + "/");
  await opened.page.waitForSelector("[data-testid=header]");
  return opened;
}

const text = (page, sel) => page.textContent(sel);

// The dialog redraws after each updater event in its own time: waits until the text reads as
// expected (a string exactly, or a pattern), then checks it, so a failure names what it read.
async function shows(page, sel, want) {
  const source = want instanceof RegExp ? { re: want.source, flags: want.flags } : { eq: want };
  await page
    .waitForFunction(([sel, w]) => {
      const t = document.querySelector(sel)?.textContent ?? null;
      return t !== null && (w.eq !== undefined ? t === w.eq : new RegExp(w.re, w.flags).test(t));
    }, [sel, source], { polling: 50 })
    .catch(() => {});
  const got = await text(page, sel);
  if (want instanceof RegExp) assert.match(got, want);
  else assert.equal(got, want);
}

// Page time stands still until a test moves it, however slowly the page loads. Installed a minute
// early: the pause must land ahead of wherever the blank page's clock got to.
async function pausedClock(page) {
  await page.clock.install({ time: new Date("2026-12-15T08:59:00Z") });
  await page.clock.pauseAt(new Date("2026-12-15T09:00:05Z"));
}

describe("update prompt", () => {
  it("opens 2.5 s after start, downloads without a length, then shows percentages and the restart", async () => {
    const { page, context } = await openHome({ shell: { update: { version: "6.3.0" } } });
    await page.clock.runFor(2400);
    assert.equal(await page.$("[data-trvl-notice=update]"), null);
    await page.clock.runFor(200);
    await page.waitForSelector("[data-trvl-notice=update]");
    await shows(page, "[data-testid=update-versions]", "TORAVEL 6.2.0 → 6.3.0");
    assert.deepEqual(await page.evaluate(() => window.__fakeShell.updaterCalls[0]), { cmd: "check", args: {} });
    await page.waitForSelector("[data-testid=update-chip]");

    await page.click("[data-testid=update-now]");
    await shows(page, "[data-testid=update-progress-text]", "ダウンロード中…");
    await page.evaluate(() => {
      window.__fakeShell.updateEvent({ event: "Started", data: {} });
      window.__fakeShell.updateEvent({ event: "Progress", data: { chunkLength: 4000 } });
    });
    await shows(page, "[data-testid=update-progress-text]", "ダウンロード中…");
    await closeContext(context);

    const sized = await openHome({ shell: { update: { version: "6.3.0" } } });
    await sized.page.clock.runFor(2600);
    await sized.page.click("[data-testid=update-now]");
    await sized.page.evaluate(() => {
      window.__fakeShell.updateEvent({ event: "Started", data: { contentLength: 1000 } });
      window.__fakeShell.updateEvent({ event: "Progress", data: { chunkLength: 426 } });
    });
    await shows(sized.page, "[data-testid=update-progress-text]", "ダウンロード中 43%");
    await sized.page.evaluate(() => {
      window.__fakeShell.updateEvent({ event: "Progress", data: { chunkLength: 574 } });
      window.__fakeShell.finishInstall(null);
    });
    await shows(sized.page, "[data-testid=update-progress-text]", /自動で再起動/);
    await sized.page.waitForFunction(() => window.__fakeShell.updaterCalls.some((c) => c.cmd === "relaunch"));
    await closeContext(sized.context);
  });

  it("offers the download page from the second failure on and returns to the first phase when closed", async () => {
    const { page, context } = await openHome({ shell: { update: { version: "6.3.0" } }, settings: { lang: "en" } });
    await page.clock.runFor(2600);
    await page.click("[data-testid=update-now]");
    await page.evaluate(() => window.__fakeShell.finishInstall("signature does not match"));
    await shows(page, "[data-testid=update-error]", "Update failed: signature does not match");
    assert.equal(await page.$("[data-testid=update-failed-twice]"), null);
    await page.click("[data-testid=update-retry]");
    await page.evaluate(() => window.__fakeShell.finishInstall("disk full"));
    await page.waitForSelector("[data-testid=update-open-download]");
    await page.click("[data-testid=update-dialog] button:has-text('Later')");
    assert.equal(await page.$("[data-trvl-notice=update]"), null);
    await page.click("[data-testid=update-chip]");
    assert.equal(await page.getAttribute("[data-testid=update-dialog]", "data-phase"), "available");
    await closeContext(context);
  });

  it("waits for focus when the window was hidden, and Later holds the same version back for 6 h", async () => {
    const { page, context } = await openHome({ shell: { update: { version: "6.3.0" }, visible: false } });
    await page.clock.runFor(2600);
    await page.waitForSelector("[data-testid=update-chip]");
    assert.equal(await page.$("[data-trvl-notice=update]"), null);
    // The page hears focus changes once its window module has loaded; a focus gain sent before that
    // reaches nobody (a busy run sent it first and waited for the notice in vain).
    await page.waitForFunction(() => window.__fakeShell.focusListeners() > 0);
    await page.evaluate(() => window.__fakeShell.focus(true));
    await page.waitForSelector("[data-trvl-notice=update]");
    await page.click("[data-testid=update-dialog] button:has-text('あとで')");
    await page.clock.runFor(60 * 60 * 1000);
    await page.evaluate(() => window.__fakeShell.focus(true));
    assert.equal(await page.$("[data-trvl-notice=update]"), null);
    await page.clock.runFor(5 * 60 * 60 * 1000);
    await page.evaluate(() => window.__fakeShell.focus(true));
    await page.waitForSelector("[data-trvl-notice=update]");
    const checks = await page.evaluate(() => window.__fakeShell.updaterCalls.filter((c) => c.cmd === "check").map((c) => c.args));
    assert.deepEqual(checks.slice(0, 2), [{}, { "x-toravel-recheck": "1" }]);
    await closeContext(context);
  });

  it("never asks the updater in the store package or in the SF6 build outside one-app mode", async () => {
    for (const shell of [{ update: { version: "6.3.0" } }, { update: { version: "6.3.0" }, oneApp: false }]) {
      const store = shell.oneApp === undefined;
      const { page, context } = await h.newPage({
        build: store ? "tekken8" : "sf6",
        shell,
        init: store ? { fn: () => (window.__TORAVEL_MSIX__ = true) } : null,
      });
      await pausedClock(page);
      await page.goto((store ? h.origins.tekken8 : h.origins.sf6) + "/");
      await page.waitForSelector("[data-testid=header]");
      await page.clock.runFor(60 * 60 * 1000 + 5000);
      assert.deepEqual(await page.evaluate(() => window.__fakeShell.updaterCalls), []);
      await closeContext(context);
    }
  });
});

describe("what's new", () => {
  it("shows the notes since the last seen version once, and records the running one", async () => {
    const { page, context } = await openHome({ shell: {}, storage: { "toravel.lastSeenVersion": "0.0.9" } });
    await page.waitForSelector("[data-trvl-notice=whats-new]");
    assert.equal(await text(page, "[data-testid=whats-new-title]"), "TORAVEL Ver.6.2.0 の変更点");
    assert.ok((await page.$$("[data-testid=whats-new-entry]")).length >= 1);
    assert.equal(await page.evaluate(() => localStorage.getItem("toravel.lastSeenVersion")), "6.2.0");
    await page.click("[data-testid=whats-new] button");
    assert.equal(await page.$("[data-trvl-notice=whats-new]"), null);
    await page.reload();
    await page.waitForSelector("[data-testid=header]");
    await page.clock.runFor(1000);
    assert.equal(await page.$("[data-trvl-notice=whats-new]"), null);
    await closeContext(context);
  });

  it("only records the version on a first start", async () => {
    const { page, context } = await openHome({ shell: {}, storage: {} });
    await page.waitForFunction(() => localStorage.getItem("toravel.lastSeenVersion") === "6.2.0");
    assert.equal(await page.$("[data-trvl-notice=whats-new]"), null);
    await closeContext(context);
  });
});
