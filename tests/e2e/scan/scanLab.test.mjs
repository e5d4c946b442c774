// The scan lab of the development export: outside the shell only its notice; inside, the window list,
// the choice sent to the shell (its refusal shown in a red box), the status box polling every 500 ms
// on a held clock, and the ocr-result log, while the scan handler leaves those events alone. The
// release exports answer the address with the not-found page (the curation group's test covers every
// route of the group). Screenshots in Japanese and English.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { closeContext, holdClock, startHarness } from "../harness.mjs";
import { loadTs, shotDir } from "../log/loadTs.mjs";

let h;
let dev;
let texts;
const shots = join(shotDir(), "..", "scan");
before(async () => {
  h = await startHarness();
  dev = await h.dev();
  texts = await loadTs("lib/texts/texts.ts");
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

const settings = (lang) => ({
  fn: (l) => localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: l, residencyIntroSeenV1: true })),
  arg: lang,
});
const WINDOWS = [
  { title: "Windowed Projector (Source) - Game", app: "obs64", w: 1920, h: 1080 },
  { title: "Capture Viewer 2000", app: "", w: 1280, h: 600 },
];
const EMPTY = '{"selected":null,"tick":null}';
const stateCalls = (page) => page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "get_scanlab_state").length);
const status = (page) => page.locator('[data-testid="scanlab-status"]').innerText();

describe("the scan lab", () => {
  for (const lang of ["ja", "en"]) {
    it(`shows only its notice outside the desktop shell (${lang})`, async () => {
      const { page, context, errors } = await h.newPage({ origin: dev, init: settings(lang) });
      await page.goto(dev + "/scanlab");
      await page.waitForSelector('[data-testid="scanlab-web-only"]');
      assert.equal(await page.locator("h1").innerText(), texts.lookupText("scanlab.title", lang));
      assert.equal(await page.locator('[data-testid="scanlab-web-only"]').innerText(), texts.lookupText("scanlab.webOnly", lang));
      assert.equal(await page.locator('[data-testid="scanlab-windows"]').count(), 0);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(shots, `scanlab-web-${lang}.png`) });
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  }

  it("lists the windows, shows the shell's refusal, polls the status of a chosen window and logs ocr-result", async () => {
    const t = (key) => texts.lookupText(key, "ja");
    const { page, context, errors } = await h.newPage({
      origin: dev,
      init: settings("ja"),
      shell: { replies: { list_windows: WINDOWS, get_scanlab_state: EMPTY, set_debug_window: { reject: "devビルド限定の機能です" } } },
    });
    await holdClock(page);
    await page.goto(dev + "/scanlab");
    await page.waitForSelector('[data-testid="scanlab-window"]');
    assert.equal(await page.locator(".trvl-curation-back").getAttribute("href"), "/");
    const rows = page.locator('[data-testid="scanlab-window"]');
    const cells = await rows.evaluateAll((els) => els.map((el) => [...el.children].map((c) => c.textContent)));
    assert.deepEqual(cells, [["○", "Windowed Projector (Source) - Game", "obs64", "1920×1080"], ["○", "Capture Viewer 2000", "", "1280×600"]]);
    assert.equal(await page.locator('[data-testid="scanlab-log"]').innerText(), t("scanlab.logEmpty"));

    // This build's shell refuses the choice: the refusal in the red box, nothing chosen, nothing polled.
    await rows.nth(1).click();
    await page.waitForSelector('[data-testid="scanlab-error"]');
    assert.equal(await page.locator('[data-testid="scanlab-error"]').innerText(), "devビルド限定の機能です");
    assert.equal(await page.locator('[data-testid="scanlab-status"]').count(), 0);
    assert.equal(await page.locator('[data-testid="scanlab-clear"]').count(), 0);
    const before = await stateCalls(page);
    await page.clock.runFor(2000);
    assert.equal(await stateCalls(page), before, "no poll without a chosen window");

    // A shell that takes the choice: the row is marked and the status box polls every 500 ms.
    await page.evaluate(() => window.__fakeShell.setReply("set_debug_window", null));
    await rows.nth(1).click();
    await page.waitForSelector('[data-testid="scanlab-status"]');
    assert.equal(await page.locator('[data-testid="scanlab-error"]').count(), 0);
    assert.ok((await rows.nth(1).innerText()).startsWith("●"));
    assert.ok((await rows.nth(0).innerText()).startsWith("○"));
    assert.equal(await status(page), t("scanlab.waiting"));
    const chosen = await stateCalls(page);
    await page.clock.runFor(499);
    assert.equal(await stateCalls(page), chosen);
    await page.evaluate((s) => window.__fakeShell.setReply("get_scanlab_state", s), JSON.stringify({ selected: "Capture Viewer 2000", tick: { found: true, w: 1280, h: 600, tmpl: "KING / KAZUYA", online: true, fired: false } }));
    await page.clock.runFor(1);
    await page.waitForFunction(() => document.querySelector('[data-testid="scanlab-status"]')?.textContent.includes("1280×600"));
    assert.equal(await stateCalls(page), chosen + 1);
    assert.equal(await status(page), [t("scanlab.size") + "1280×600" + t("scanlab.small"), t("scanlab.verdict") + "KING / KAZUYA", t("scanlab.online") + "true" + t("scanlab.fired") + "false"].join("\n"));
    await page.evaluate(() => window.__fakeShell.setReply("get_scanlab_state", JSON.stringify({ selected: "Capture Viewer 2000", tick: { found: false } })));
    await page.clock.runFor(500);
    await page.waitForFunction((s) => document.querySelector('[data-testid="scanlab-status"]')?.textContent === s, t("scanlab.notFound"));
    assert.equal(await stateCalls(page), chosen + 2);

    // The ocr-result events go to the log, newest first and at most 30; the scan handler opens no sheet.
    const read = JSON.stringify([[{ text: "KING", x: 0.06, y: 0.1, w: 0.12, h: 0.05 }, { text: "KAZUYA", x: 0.8, y: 0.1, w: 0.12, h: 0.05 }]]);
    for (let i = 0; i < 31; i++) await page.evaluate(([p]) => window.__toravelDispatch("ocr-result", JSON.stringify(p)), [i === 30 ? read : `{"n":${i}}`]);
    const lines = page.locator('[data-testid="scanlab-log"] > div');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="scanlab-log"] > div').length === 30);
    assert.match(await lines.first().innerText(), new RegExp(`^\\d{1,2}:\\d{2}:\\d{2}  ocr-result: ${read.replace(/[[\]{}().*+?^$|\\]/g, "\\$&")}$`));
    assert.match(await lines.last().innerText(), / {2}ocr-result: \{"n":1\}$/);
    await page.clock.runFor(1000);
    assert.equal(new URL(page.url()).pathname, "/scanlab");
    assert.equal(await page.locator('[data-testid="toast"]').count(), 0);
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(shots, "scanlab-shell-ja.png"), fullPage: true });

    // Clearing sends no title and ends the status box.
    await page.locator('[data-testid="scanlab-clear"]').click();
    await page.waitForFunction(() => !document.querySelector('[data-testid="scanlab-status"]'));
    const sent = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "set_debug_window").map((c) => c.args));
    assert.deepEqual(sent, [{ title: "Capture Viewer 2000" }, { title: "Capture Viewer 2000" }, { title: null }]);
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("takes the shell's chosen window at start and draws the lab in English", async () => {
    const { page, context, errors } = await h.newPage({
      origin: dev,
      init: settings("en"),
      shell: { replies: { list_windows: WINDOWS, get_scanlab_state: JSON.stringify({ selected: "Windowed Projector (Source) - Game", tick: { found: true, w: 1920, h: 1080, tmpl: "", online: false, fired: true } }) } },
    });
    await holdClock(page);
    await page.goto(dev + "/scanlab");
    await page.waitForSelector('[data-testid="scanlab-status"]');
    assert.ok((await page.locator('[data-testid="scanlab-window"]').first().innerText()).startsWith("●"));
    await page.clock.runFor(500);
    const t = (key) => texts.lookupText(key, "en");
    const want = [t("scanlab.size") + "1920×1080", t("scanlab.verdict") + "—", t("scanlab.online") + "false" + t("scanlab.fired") + "true"].join("\n");
    await page.waitForFunction((s) => document.querySelector('[data-testid="scanlab-status"]')?.textContent === s, want);
    await page.evaluate(() => window.__toravelDispatch("ocr-result", JSON.stringify("[]")));
    await page.waitForSelector('[data-testid="scanlab-log"] > div');
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(shots, "scanlab-shell-en.png"), fullPage: true });
    assert.deepEqual(errors, []);
    await closeContext(context);
  });
});
