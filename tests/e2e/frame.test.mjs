// The application frame in both builds: navigation depth and the back button, keyboard back,
// the edit lock, toasts, the confirm dialog, the Escape stack, the scroll lock, waiting notices
// and the game badge.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, closeContext, holdClock, startHarness, until } from "./harness.mjs";

let h;
const kits = {};
before(async () => {
  h = await startHarness();
  kits.tekken8 = await h.kit("tekken8");
  kits.sf6 = await h.kit("sf6");
});
after(async () => {
  await h?.close();
});

const back = '[data-testid="header-back"]';

// Logs every step the page takes through the session history (pushes and returns) and every
// return that lands, so a test can tell which key moved it.
const historyLog = {
  fn: () => {
    window.__historySteps = [];
    for (const name of ["back", "forward", "go", "pushState"]) {
      const own = History.prototype[name];
      History.prototype[name] = function (...args) {
        window.__historySteps.push(name);
        return own.apply(this, args);
      };
    }
    addEventListener("popstate", () => window.__historySteps.push("popstate"));
  },
};
const takeHistorySteps = (page) => page.evaluate(() => window.__historySteps.splice(0));

// The frame's start-up effects run together, the guide's poll among them; the start-up analytics
// marks the tab's first app_open in session storage as they run.
const APP_OPEN_MARK = "toravel.eventOnce.app_open";
const frameStarted = (page) => page.waitForFunction((key) => sessionStorage.getItem(key) === "1", APP_OPEN_MARK);

for (const build of ["tekken8", "sf6"]) {
  describe(`frame of the ${build} build`, () => {
    it("disables back on a fresh start at / and enables it after moving on", async () => {
      const { page, context, origin } = await h.newPage({ build });
      await page.goto(origin + "/");
      await page.waitForSelector(back);
      assert.equal(await page.isDisabled(back), true);
      await page.click('[data-testid="tool-settings"]');
      await page.waitForURL(origin + "/settings");
      assert.equal(await page.isDisabled(back), false);
      await page.click(back);
      await page.waitForURL(origin + "/");
      assert.equal(await page.isDisabled(back), true);
      await closeContext(context);
    });

    it("goes to / by a push from a page opened directly, and keeps the depth over a reload", async () => {
      const { page, context, origin } = await h.newPage({ build });
      await page.goto(origin + "/settings");
      await page.waitForSelector(back);
      assert.equal(await page.isDisabled(back), false);
      const before = await page.evaluate(() => history.length);
      await page.click(back);
      await page.waitForURL(origin + "/");
      assert.equal(await page.evaluate(() => history.length), before + 1);
      assert.equal(await page.isDisabled(back), false, "one step deep now");
      await page.click('[data-testid="tool-log"]');
      await page.waitForURL(origin + "/log");
      await page.reload();
      await page.waitForSelector(back);
      assert.equal(await page.isDisabled(back), false);
      assert.equal(await page.evaluate(() => sessionStorage.getItem("toravel.navDepth")), "2");
      await closeContext(context);
    });

    it("never navigates on Backspace and goes back on Alt+Left", async () => {
      const { page, context, origin } = await h.newPage({ build, init: historyLog });
      await page.goto(origin + "/");
      await page.waitForSelector(back);
      await page.click('[data-testid="tool-practice"]');
      await page.waitForURL(origin + "/practice");
      await takeHistorySteps(page);
      // press() returns once the page has handled the key, so a step its handlers took is logged by now.
      await page.keyboard.press("Backspace");
      assert.deepEqual(await takeHistorySteps(page), []);
      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForFunction(() => window.__historySteps.includes("popstate"));
      // Alt+Left's one step back is all there is: nothing the Backspace started lands before or with it.
      assert.deepEqual(await takeHistorySteps(page), ["back", "popstate"]);
      assert.equal(page.url(), origin + "/");
      await closeContext(context);
    });

    it("refuses keyboard back while an editor holds the edit lock", async () => {
      const { page, context } = await h.newPage({ origin: kits[build] });
      // On a held clock the toast stays up until its text is read, however slow the machine.
      await holdClock(page);
      await page.goto(kits[build] + "/kit");
      await page.waitForSelector('[data-testid="kit-edit"]');
      await page.check('[data-testid="kit-edit"]');
      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForSelector('[data-testid="toast"]');
      assert.equal(await page.textContent('[data-testid="toast"]'), "編集中は前の画面へ戻れません");
      assert.match(page.url(), /\/kit$/);
      await page.uncheck('[data-testid="kit-edit"]');
      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForURL(kits[build] + "/");
      await closeContext(context);
    });

    it("shows only the newest toast, each for its own time", async () => {
      const { page, context } = await h.newPage({ origin: kits[build] });
      // The page starts with its clock held, so a loaded machine cannot use up the toast's last 100 ms.
      await holdClock(page);
      await page.goto(kits[build] + "/kit");
      await page.waitForSelector('[data-testid="kit-edit"]');
      await page.evaluate(() => {
        window.__kit.showToast("first");
        window.__kit.showToast("⚠ " + "x".repeat(198));
      });
      await page.waitForSelector('[data-testid="toast"]');
      assert.equal(await page.locator('[data-testid="toast"]').count(), 1);
      assert.match(await page.getAttribute('[data-testid="toast"]', "class"), /warning/);
      await page.clock.runFor(4400);
      assert.equal(await page.locator('[data-testid="toast"]').count(), 1, "a 200-character toast is still up at 4.4 s");
      await page.clock.runFor(200);
      assert.equal(await page.locator('[data-testid="toast"]').count(), 0);
      await closeContext(context);
    });

    it("runs the confirm dialog: Escape and the backdrop cancel, the page behind does not scroll", async () => {
      const { page, context } = await h.newPage({ origin: kits[build] });
      await page.goto(kits[build] + "/kit");
      await page.waitForSelector('[data-testid="kit-confirm"]');
      await page.click('[data-testid="kit-confirm"]');
      await page.waitForSelector('[data-testid="confirm-ok"]');
      assert.equal(await page.textContent('[data-testid="confirm-cancel"]'), "キャンセル");
      const y = await page.evaluate(() => scrollY);
      // A listener on the window sees each input arrive; whether the wheel's scroll was cancelled is read
      // once the event is dispatched (the lock's own listener is added by an effect, perhaps after this one).
      // (The key goes to the focused button, which the lock leaves alone; the page is held in place instead.)
      await page.evaluate(() => {
        window.__scrolls = [];
        for (const type of ["wheel", "keydown"]) addEventListener(type, (e) => window.__scrolls.push(e));
      });
      await page.mouse.move(640, 430);
      await page.mouse.wheel(0, 800);
      await page.keyboard.press("PageDown");
      await page.waitForFunction(() => window.__scrolls.length === 2);
      const [wheel, key] = await page.evaluate(() => window.__scrolls.map((e) => [e.type, e.defaultPrevented]));
      assert.deepEqual([wheel, key[0]], [["wheel", true], "keydown"]);
      // A scroll the lock let through would have moved the page by the third frame after its input.
      await afterFrames(page, 3);
      assert.equal(await page.evaluate(() => scrollY), y, "locked");
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="confirm-ok"]', { state: "detached" });
      assert.equal(await page.textContent('[data-testid="kit-confirm-result"]'), "cancelled");
      await page.click('[data-testid="kit-confirm"]');
      await page.mouse.click(5, 5);
      await page.waitForSelector('[data-testid="confirm-ok"]', { state: "detached" });
      await page.click('[data-testid="kit-confirm"]');
      await page.click('[data-testid="confirm-ok"]');
      assert.equal(await page.textContent('[data-testid="kit-confirm-result"]'), "confirmed");
      await closeContext(context);
    });

    it("lets an inner scroller scroll under the lock and frees the page afterwards", async () => {
      const { page, context } = await h.newPage({ origin: kits[build] });
      // The page runs on the test's clock (at the real pace), so the momentum guard's time can be run out.
      await page.clock.install();
      await page.goto(kits[build] + "/kit");
      await page.click('[data-testid="kit-modal-open"]');
      const box = await page.locator('[data-testid="kit-inner-scroll"]').boundingBox();
      await page.mouse.move(box.x + 10, box.y + 10);
      await page.mouse.wheel(0, 200);
      await page.waitForFunction(() => document.querySelector('[data-testid="kit-inner-scroll"]').scrollTop > 0);
      assert.equal(await page.evaluate(() => scrollY), 0);
      // a drag that starts in the panel and ends on the backdrop does not close
      await page.mouse.move(box.x + 10, box.y + 10);
      await page.mouse.down();
      await page.mouse.move(5, 5);
      await page.mouse.up();
      assert.equal(await page.locator('[data-testid="kit-modal"]').count(), 1);
      await page.mouse.click(5, 5);
      await page.waitForSelector('[data-testid="kit-modal"]', { state: "detached" });
      await page.clock.runFor(3100); // the momentum guard ends by then at the latest
      await page.mouse.wheel(0, 400);
      await page.waitForFunction(() => scrollY > 0);
      await closeContext(context);
    });

    it("tries Escape handlers from the highest priority down, newest first", async () => {
      const { page, context } = await h.newPage({ origin: kits[build] });
      await page.goto(kits[build] + "/kit");
      await page.click('[data-testid="kit-probes"]');
      await page.keyboard.press("Escape");
      assert.deepEqual(await page.evaluate(() => window.__escLog), ["declines", "high-old"]);
      await closeContext(context);
    });
  });
}

describe("reload scroll memory", () => {
  it("lands where the page was before the reload, and ignores a stale entry", async () => {
    const { page, context } = await h.newPage({ origin: kits.tekken8 });
    await page.goto(kits.tekken8 + "/kit");
    await page.waitForSelector('[data-testid="kit-edit"]');
    await page.evaluate(() =>
      sessionStorage.setItem("toravel.reloadScroll", JSON.stringify({ href: "/kit", y: 1200, at: Date.now() })),
    );
    await page.reload();
    await page.waitForFunction(() => Math.abs(scrollY - 1200) < 2);
    assert.equal(await page.evaluate(() => sessionStorage.getItem("toravel.reloadScroll")), null);
    // The restorer holds the position for twelve frames after it first reaches it.
    await afterFrames(page, 13);
    await page.evaluate(() => {
      scrollTo(0, 0);
      sessionStorage.setItem("toravel.reloadScroll", JSON.stringify({ href: "/kit", y: 1200, at: Date.now() - 31_000 }));
    });
    await page.reload();
    // The restorer takes the entry whatever it holds; a fresh one would move the page on the first
    // frame the page is tall enough for it.
    await page.waitForFunction(() => sessionStorage.getItem("toravel.reloadScroll") === null);
    await page.waitForFunction(() => document.documentElement.scrollHeight - innerHeight >= 1200);
    await afterFrames(page, 3);
    assert.equal(await page.evaluate(() => scrollY), 0);
    await closeContext(context);
  });
});

describe("header panels", () => {
  it("shows today's running session and closes on Escape and on a press outside", async () => {
    const now = Date.now();
    const doc = JSON.stringify({ v: 1, off: false, open: { s: now - 30 * 60_000, l: now, m: false }, sessions: [] });
    const { page, context, origin } = await h.newPage({ shell: { replies: { playtime_pull: { value: doc } } } });
    await page.goto(origin + "/log");
    await page.waitForSelector('[data-testid="tool-playtime"]');
    await page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.cmd === "playtime_pull"));
    await page.click('[data-testid="tool-playtime"]');
    const text = await page.textContent('[data-testid="playtime-panel"]');
    assert.match(text, /今日/);
    assert.match(text, /\d\d:\d\d〜起動中/);
    await page.keyboard.press("Escape");
    await page.waitForSelector('[data-testid="playtime-panel"]', { state: "detached" });
    await page.click('[data-testid="tool-playtime"]');
    await page.mouse.click(640, 600);
    await page.waitForSelector('[data-testid="playtime-panel"]', { state: "detached" });
    await closeContext(context);
  });

  it("says recording is off and that no stream is live, in the page language", async () => {
    const { page, context, origin } = await h.newPage({
      init: { fn: () => localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: "en", playtime: false })) },
    });
    await page.goto(origin + "/log");
    await page.click('[data-testid="tool-playtime"]');
    assert.match(await page.textContent('[data-testid="playtime-panel"]'), /Activity recording is off/);
    await page.click('[data-testid="tool-streams"]');
    await page.waitForSelector('[data-testid="playtime-panel"]', { state: "detached" });
    assert.match(await page.textContent('[data-testid="streams-panel"]'), /No Tekken 8 live streams right now/);
    await closeContext(context);
  });
});

describe("sheet page header", () => {
  it("stays out of the way until pinned, and keeps the pin", async () => {
    const { page, context, origin } = await h.newPage({ build: "tekken8" });
    // On a held clock the header folds away only when the test runs its leave delay out.
    await holdClock(page);
    await page.goto(origin + "/sheet");
    await page.waitForSelector('[data-testid="header"][data-collapsed="1"]');
    await page.mouse.move(640, 4);
    await page.waitForSelector('[data-testid="header"]:not([data-collapsed])');
    await page.mouse.move(640, 600);
    await page.clock.runFor(800);
    await page.waitForSelector('[data-testid="header"][data-collapsed="1"]');
    await page.click('[data-testid="header-pin-tab"]');
    await page.clock.runFor(300);
    await page.waitForFunction(() => localStorage.getItem("toravel.sheetHeaderPinned.v1") === "1");
    // The reserve grows to the header's height by a 200 ms style transition, which runs on the
    // document's own timeline, not on the held clock.
    await page.waitForFunction(() => document.querySelector('[data-testid="header-reserve"]').offsetHeight > 12);
    await page.mouse.move(640, 600);
    await page.clock.runFor(800);
    assert.equal(await page.locator('[data-testid="header"][data-collapsed="1"]').count(), 0);
    await page.reload();
    await page.waitForSelector('[data-testid="header"]');
    assert.equal(await page.getAttribute('[data-testid="header"]', "data-collapsed"), null);
    await page.click('[data-testid="header-pin"]');
    assert.equal(await page.evaluate(() => localStorage.getItem("toravel.sheetHeaderPinned.v1")), "0");
    await closeContext(context);
  });

  it("keeps the header on the narrow layout", async () => {
    const { page, context, origin } = await h.newPage({ build: "sf6", width: 480 });
    await page.goto(origin + "/sheet");
    await page.waitForSelector('[data-testid="header"]');
    assert.equal(await page.getAttribute('[data-testid="header"]', "data-collapsed"), null);
    assert.equal(await page.locator('[data-testid="name-chip"]').count(), 0);
    await closeContext(context);
  });
});

describe("game badge and notices", () => {
  it("offers the game menu in one-app mode and switches the mode", async () => {
    const { page, context, origin } = await h.newPage({ build: "tekken8", shell: { oneApp: true } });
    await page.goto(origin + "/settings");
    await page.waitForSelector('[data-testid="game-badge-brand"] button');
    assert.equal((await page.textContent('[data-testid="game-badge-brand"] button')).trim(), "TK8 ▾");
    await page.click('[data-testid="game-badge-brand"] button');
    assert.equal(await page.locator('[role="menuitemradio"]').count(), 2);
    assert.equal(await page.getAttribute('[role="menuitemradio"][aria-checked="true"]', "aria-checked"), "true");
    await page.keyboard.press("Escape");
    await page.waitForSelector('[data-testid="game-menu"]', { state: "detached" });
    await page.click('[data-testid="game-badge-brand"] button');
    await page.click('text=STREET FIGHTER 6');
    await page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.cmd === "set_game_mode"));
    const calls = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "set_game_mode"));
    assert.deepEqual(calls, [{ cmd: "set_game_mode", args: { mode: "sf6" } }]);
    await closeContext(context);
  });

  it("shows a fixed SF6 badge in the Street Fighter 6 build outside one-app mode, none in TEKKEN 8", async () => {
    const sf6 = await h.newPage({ build: "sf6" });
    await sf6.page.goto(sf6.origin + "/");
    await sf6.page.waitForSelector('[data-testid="game-badge-brand"]');
    assert.equal(await sf6.page.textContent('[data-testid="game-badge-brand"]'), "SF6");
    await closeContext(sf6.context);
    const tk8 = await h.newPage({ build: "tekken8" });
    await tk8.page.goto(tk8.origin + "/");
    await tk8.page.waitForSelector('[data-testid="header"]');
    assert.equal(await tk8.page.locator('[data-testid^="game-badge"]').count(), 0);
    await closeContext(tk8.context);
  });

  it("holds the residency introduction until no other notice is on screen", async () => {
    const { page, context } = await h.newPage({
      origin: kits.tekken8,
      shell: { replies: { set_residency: { value: true } } },
      init: {
        fn: () =>
          document.addEventListener("DOMContentLoaded", () => {
            const el = document.createElement("div");
            el.id = "other-notice";
            el.setAttribute("data-trvl-notice", "update");
            document.body.appendChild(el);
          }),
      },
    });
    await holdClock(page);
    await page.goto(kits.tekken8 + "/kit");
    await page.waitForSelector('[data-testid="kit-notice"]');
    // The default is applied once the shell's start-up replies have come back, which a loaded
    // machine can take a while to reach: wait for it, then let the introduction's delay pass.
    const readSettings = () => page.evaluate(() => JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "null"));
    await until("the residency default applied", async () => (await readSettings())?.residencyDefaultOnApplied === true);
    await page.clock.runFor(3000);
    assert.equal(await page.locator('[data-testid="toast"]').count(), 0);
    const settings = await readSettings();
    assert.equal(settings.residency, true);
    assert.equal(settings.residencyDefaultOnApplied, true);
    assert.notEqual(settings.residencyIntroSeenV1, true);
    await page.evaluate(() => document.getElementById("other-notice").remove());
    await page.clock.runFor(900);
    await page.waitForSelector('[data-testid="toast"]');
    assert.match(await page.textContent('[data-testid="toast"]'), /TORAVELはシステムトレイで待機します/);
    const after = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.settings.v1")));
    assert.equal(after.residencyIntroSeenV1, true);
    await closeContext(context);
  });

  it("opens the guide by itself only when asked and no notice is on screen", async () => {
    const { page, context, origin } = await h.newPage({
      build: "tekken8",
      init: { fn: () => localStorage.setItem("toravel.guideAuto.test", "1") },
    });
    // The page runs on a held clock throughout: five of the guide's polls run out, where two clear
    // ones open it; after the reload the same run must not.
    await holdClock(page);
    await page.goto(origin + "/");
    await frameStarted(page);
    await page.clock.runFor(4000);
    await page.waitForSelector('[data-testid="howto-guide"]');
    assert.equal(await page.getAttribute('[data-trvl-notice="guide"]', "data-trvl-keymodal"), "howto");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.getAttribute('[data-testid="howto-picture"]', "data-index"), "1");
    await page.keyboard.press("Escape");
    await page.waitForSelector('[data-testid="howto-guide"]', { state: "detached" });
    assert.equal(await page.evaluate(() => localStorage.getItem("toravel.guideAuto")), "done");
    await page.evaluate((key) => sessionStorage.removeItem(key), APP_OPEN_MARK);
    await page.reload();
    await frameStarted(page);
    await page.clock.runFor(4000);
    assert.equal(await page.locator('[data-testid="howto-guide"]').count(), 0);
    await closeContext(context);
  });

  it("does not open the guide in a plain browser under automation", async () => {
    const { page, context, origin } = await h.newPage({ build: "tekken8" });
    await holdClock(page);
    await page.goto(origin + "/");
    await frameStarted(page);
    await page.clock.runFor(4000);
    assert.equal(await page.locator('[data-testid="howto-guide"]').count(), 0);
    await closeContext(context);
  });
});
