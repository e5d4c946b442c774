// The broadcast page in both builds: the stage and its areas on the real sheets of a matchup, the
// toolbar's changes kept in the store, the window commands on entry and exit (through the stand-in
// shell), the editing overlay on key A, and screenshots in the three languages.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startHarness } from "../harness.mjs";
import { mkdirSync } from "node:fs";
import { BUILDS, fontsSettled, openMatchup, readSheet, shotsDir as sheetShots } from "../sheetpage/seed.mjs";

const shotsDir = join(sheetShots, "..", "broadcast");
mkdirSync(shotsDir, { recursive: true });

const LAYOUT_KEY = "toravel.broadcast.layout.v1";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

/** A matchup made on the characters page the way a user makes it, then its broadcast page. */
async function openBroadcast(build, { lang = "ja", width = 1600, height = 900, layout = null } = {}) {
  const opened = await openMatchup(h, { build, lang, width, height, shell: {} });
  const { page, origin } = opened;
  const search = new URL(page.url()).search;
  if (layout !== null) await page.evaluate(([k, v]) => localStorage.setItem(k, v), [LAYOUT_KEY, layout]);
  await page.goto(`${origin}/broadcast${search}`);
  await page.waitForSelector('[data-testid="broadcast-page"]');
  return { ...opened, search };
}

const windowCalls = (page) => page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd.startsWith("plugin:window|")));
const boxOf = async (page, testId) => {
  const b = await page.locator(`[data-testid="${testId}"]`).boundingBox();
  return b && { x: Math.round(b.x), y: Math.round(b.y), w: Math.round(b.width), h: Math.round(b.height) };
};
const stored = (page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), LAYOUT_KEY);
async function waitWindowCalls(page, n) {
  await page.waitForFunction((count) => window.__fakeShell.calls.filter((c) => c.cmd.startsWith("plugin:window|")).length >= count, n);
  return windowCalls(page);
}

const ENTRY = [
  { cmd: "plugin:window|set_fullscreen", args: { value: false } },
  { cmd: "plugin:window|set_decorations", args: { value: true } },
  { cmd: "plugin:window|set_size", args: { width: 1600, height: 900 } },
  { cmd: "plugin:window|center", args: {} },
];
const EXIT = [
  { cmd: "plugin:window|set_decorations", args: { value: true } },
  { cmd: "plugin:window|set_size", args: { width: 1280, height: 860 } },
  { cmd: "plugin:window|center", args: {} },
];

// The stage's areas as the page shows them: the shell's shown copy while the main script is held,
// the mounted page after.
function readStage(which) {
  const box = (el) => {
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  };
  const shown = [...document.querySelectorAll(".trvl-shell")].filter((s) => getComputedStyle(s).display !== "none");
  const scope = which === "shell" ? shown[0] : document.querySelector('[data-testid="broadcast-page"]');
  const of = (sel) => box(scope?.querySelector(sel));
  return {
    shown: shown.length,
    header: of(".bc-header"),
    game: of(".bc-game"),
    cards: of(".bc-cards"),
    comment: of(".bc-comment"),
    gameCaption: of(".bc-game .bc-guide-caption"),
    commentCaption: of(".bc-comment .bc-guide-caption"),
  };
}

/** The page loaded again with its main script held at the server until `release` is called. */
async function reloadHeld(page) {
  let release;
  const held = new Promise((r) => (release = r));
  await page.route(/\/assets\/index-[\w-]+\.js$/, async (route) => {
    await held;
    await route.continue();
  });
  await page.reload({ waitUntil: "commit" });
  await page.waitForFunction(() => document.readyState !== "loading");
  return release;
}

for (const build of BUILDS) {
  describe(`broadcast page of the ${build} build`, () => {
    it("draws the stage's empty areas before the scripts run, where the page puts them, unless the player keeps a layout", async () => {
      const { page, context, errors } = await openBroadcast(build, { width: 1280, height: 800 });
      await page.evaluate((k) => localStorage.removeItem(k), LAYOUT_KEY);
      let release = await reloadHeld(page);
      const first = await page.evaluate(readStage, "shell");
      assert.equal(first.shown, 1, "one copy of the stage shows");
      await page.screenshot({ path: join(shotsDir, `${build}-stage-first.png`) });
      release();
      await page.waitForSelector('[data-testid="broadcast-page"]');
      await page.waitForFunction(() => !document.querySelector(".trvl-shell"));
      // Where the guides' lines break is the page font's business once its letters are in.
      await fontsSettled(page);
      const mounted = await page.evaluate(readStage, "mounted");
      // The captions are drawn in a local face until the page font is in: their width is their text's,
      // their centre and line where the page puts them.
      const centre = (b) => ({ ...b, x: b.x + b.width / 2 });
      for (const area of ["header", "game", "cards", "comment", "gameCaption", "commentCaption"]) {
        assert.ok(first[area] && mounted[area], `${area}: shown in both`);
        const caption = area.endsWith("Caption");
        const [a, b] = caption ? [centre(first[area]), centre(mounted[area])] : [first[area], mounted[area]];
        for (const k of caption ? ["x", "y", "height"] : ["x", "y", "width", "height"]) {
          assert.ok(Math.abs(a[k] - b[k]) <= 0.5, `${area} ${k}: shell ${a[k]}, mounted ${b[k]}`);
        }
      }
      // A layout of the player's own: the stage waits for the page.
      await page.evaluate((k) => localStorage.setItem(k, JSON.stringify({ gameWidth: 1280 })), LAYOUT_KEY);
      await page.unrouteAll();
      release = await reloadHeld(page);
      assert.equal((await page.evaluate(readStage, "shell")).shown, 0);
      release();
      await page.waitForSelector('[data-testid="broadcast-page"]');
      assert.deepEqual(errors, []);
      await context.close();
    });

    it("lays the sheet out on the stage, sizes the window on entry and exit, and reads in ja, en and ko", async () => {
      const { page, context, errors, yourId } = await openBroadcast(build);
      assert.deepEqual(await waitWindowCalls(page, 4), ENTRY);
      // 1600 × 900 shows the stage at 5/6.
      assert.equal(await page.getAttribute('[data-testid="bc-stage"]', "data-scale"), (1600 / 1920).toFixed(4));
      assert.deepEqual(await boxOf(page, "bc-game"), { x: 0, y: 180, w: 1280, h: 720 });
      assert.equal(await page.textContent('[data-testid="bc-game-size"]'), "1536 × 864（16:9）");
      assert.equal(await page.textContent('[data-testid="bc-comment-size"]'), "384 × 220");
      assert.equal(await page.getAttribute('[data-testid="bc-side-opponent"]', "data-active"), "true");
      assert.equal(await page.textContent('[data-testid="bc-mark-opponent"]'), "表示中");
      assert.equal(await page.textContent('[data-testid="bc-mark-your"]'), "自分");
      // The seeded cards of the active sheet are in the right column, each the sheet's own card editor.
      const shown = await page.locator('[data-testid="bc-card"] [data-testid="sheet-card"]').count();
      assert.ok(shown > 0, "the active sheet's cards are shown");

      for (const lang of ["ja", "en", "ko"]) {
        if (lang !== "ja") {
          await page.evaluate((l) => {
            const s = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
            s.lang = l;
            localStorage.setItem("toravel.settings.v1", JSON.stringify(s));
          }, lang);
          await page.reload();
          await page.waitForSelector('[data-testid="broadcast-page"]');
          // Each load sizes the window again; its steps are done before the next one starts.
          assert.deepEqual(await waitWindowCalls(page, 4), ENTRY, lang);
        }
        await page.waitForSelector('[data-testid="bc-card"]');
        await fontsSettled(page);
        // Nothing of the toolbar is cut off at its right edge.
        const clipped = await page.$$eval('[data-testid="bc-toolbar"] button, [data-testid="bc-toolbar"] a, [data-testid="bc-toolbar"] label', (els) =>
          els.filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflow !== "visible").map((e) => e.textContent),
        );
        assert.deepEqual(clipped, [], `${lang}: clipped toolbar texts`);
        // The frame's scan dock covers no part of the toolbar (its last lines scroll inside it).
        const [bar, dock] = [await boxOf(page, "bc-toolbar"), await boxOf(page, "focus-dock")];
        assert.ok(bar.y + bar.h <= dock.y || bar.x >= dock.x + dock.w, `${lang}: ${JSON.stringify({ bar, dock })}`);
        await page.screenshot({ path: join(shotsDir, `broadcast-${build}-${lang}.png`) });
      }

      // Leaving through the toolbar opens the sheet page with the same pair and hands the window back.
      const before = (await windowCalls(page)).length;
      await page.click('[data-testid="bc-back"]');
      await page.waitForSelector('[data-testid="sheet-page"]');
      assert.match(page.url(), new RegExp(`/sheet\\?your=${yourId}`));
      await waitWindowCalls(page, before + 3);
      assert.deepEqual((await windowCalls(page)).slice(before), EXIT);
      assert.deepEqual(errors, []);
      await context.close();
    });

    it("keeps every toolbar change, maps the old comment height and resets to the defaults", async () => {
      const { page, context, errors } = await openBroadcast(build, { layout: JSON.stringify({ commentHeight: 330, gameWidth: 1600 }) });
      // The old comment height opens as 220; the stored game width stays.
      assert.equal(await page.textContent('[data-testid="bc-comment-size"]'), "320 × 220");
      assert.equal(await page.textContent('[data-testid="bc-game-size"]'), "1600 × 900（16:9）");

      // The narrowest game area through the slider's keys: stored at once.
      const slider = page.locator('[data-testid="bc-range-gameWidth"]');
      await slider.focus();
      await page.keyboard.press("Home");
      await page.waitForFunction(() => document.querySelector('[data-testid="bc-game-size"]')?.textContent === "1280 × 720（16:9）");
      assert.equal((await stored(page)).gameWidth, 1280);
      const header = await boxOf(page, "bc-header");
      assert.equal(header.h, Math.round(360 * (1600 / 1920)));

      // Both header panels off: one empty column is left.
      await page.click('[data-testid="bc-show-showQc"]');
      await page.click('[data-testid="bc-show-showNotes"]');
      assert.deepEqual(await page.$$eval('[data-testid="bc-header-row"] > *', (els) => els.map((e) => e.getAttribute("data-testid"))), ["bc-col-empty"]);
      // The comment area off: the cards run to the bottom of the stage.
      await page.click('[data-testid="bc-show-showComment"]');
      assert.equal(await page.locator('[data-testid="bc-comment"]').count(), 0);
      assert.equal((await boxOf(page, "bc-cards")).h, 900);

      // A card hidden from the toolbar leaves the column; all shown again brings it back.
      const firstId = await page.getAttribute('[data-testid="bc-card-toggle"] >> nth=0', "data-card-id");
      await page.click(`[data-testid="bc-card-toggle"][data-card-id="${firstId}"]`);
      assert.equal(await page.locator(`[data-testid="bc-card"][data-card-id="${firstId}"]`).count(), 0);
      assert.deepEqual((await stored(page)).hiddenCards, [firstId]);

      await page.reload();
      await page.waitForSelector('[data-testid="broadcast-page"]');
      assert.equal(await page.locator(`[data-testid="bc-card"][data-card-id="${firstId}"]`).count(), 0);
      assert.equal(await page.locator('[data-testid="bc-col-empty"]').count(), 1);
      await page.click('[data-testid="bc-show-all"]');
      await page.waitForSelector(`[data-testid="bc-card"][data-card-id="${firstId}"]`);

      await page.click('[data-testid="bc-reset"]');
      assert.deepEqual(await stored(page), {
        gameWidth: 1536, commentHeight: 220, vsPercent: 48, qcPercent: 43, textScale: 1, hiddenCards: [],
        showVs: true, showQc: true, showNotes: true, showCards: true, showComment: true,
      });
      assert.equal(await page.textContent('[data-testid="bc-game-size"]'), "1536 × 864（16:9）");
      assert.deepEqual(errors, []);
      await context.close();
    });

    it("opens the sheet page in an overlay on key A, adds a card from the column, and stays inside the window when dragged", async () => {
      const { page, context, errors, oppId, search } = await openBroadcast(build);
      const before = (await readSheet(page, oppId)).cards.length;
      await page.click('[data-testid="bc-add-card"]');
      await page.waitForFunction(([id, n]) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === id).cards.length === n + 1, [oppId, before]);

      // The toolbar dragged far past the bottom-right corner stays 8 px inside.
      const title = await boxOf(page, "bc-toolbar-title");
      await page.mouse.move(title.x + 20, title.y + 10);
      await page.mouse.down();
      await page.mouse.move(3000, 3000, { steps: 4 });
      await page.mouse.up();
      const bar = await boxOf(page, "bc-toolbar");
      // Above the strip of the frame's scan dock (68 px).
      assert.ok(bar.x + bar.w <= 1600 - 8 + 1 && bar.y + bar.h <= 900 - 68 - 8 + 1 && bar.x >= 8 && bar.y >= 8, JSON.stringify(bar));

      await page.locator("body").click({ position: { x: 800, y: 500 } });
      await page.keyboard.press("a");
      await page.waitForSelector('[data-testid="bc-overlay"]');
      assert.equal(await page.getAttribute('[data-testid="bc-overlay-frame"]', "src"), `/sheet${search}`);
      const frame = page.frameLocator('[data-testid="bc-overlay-frame"]');
      await frame.locator('[data-testid="sheet-page"]').waitFor();
      await page.click('[data-testid="bc-overlay-back"]');
      await page.waitForSelector('[data-testid="bc-toolbar"]');
      assert.equal(await page.locator('[data-testid="bc-overlay"]').count(), 0);
      assert.deepEqual(errors, []);
      await context.close();
    });
  });
}
