// The scan handler's toasts as the frame draws them, in both builds and three languages: a read
// versus screen (bordered in the opponent's colour, names in the chosen language) and a screen
// that was not a versus screen (two lines, wider than the frame's short toasts). Screenshots of each.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { closeContext, holdClock, startHarness } from "../harness.mjs";
import { loadTs, shotDir } from "../log/loadTs.mjs";

let h;
let names;
const shots = join(shotDir(), "..", "scan");
before(async () => {
  h = await startHarness();
  names = await loadTs("lib/characters/rosters.ts");
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

const line = (text, x) => ({ text, x, y: 0.1, w: 0.12, h: 0.05, confidence: 1 });
const versus = { tekken8: ["KING", "KAZUYA"], sf6: ["RYU", "KEN"] };
const toast = '[data-testid="toast"]';

async function open(build, lang) {
  const { page, context, origin, errors } = await h.newPage({
    build,
    // Narrow enough that the first line of a missed read is longer than half the window.
    width: 1000,
    shell: {},
    init: { fn: (l) => localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: l, residencyIntroSeenV1: true })), arg: lang },
  });
  // On a held clock a toast stays up until the test has read it, however slow the machine.
  await holdClock(page);
  await page.goto(origin + "/");
  await page.waitForFunction(() => window.__fakeShell.listenerCount("ocr-result") > 0);
  return { page, context, errors };
}

const dispatch = (page, name, payload) => page.evaluate(([n, p]) => window.__toravelDispatch(n, JSON.stringify(p)), [name, payload]);

for (const build of ["tekken8", "sf6"]) {
  describe(`scan toast of the ${build} build`, () => {
    it("draws a read versus screen and a missed one through the frame's toast in three languages", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const { page, context, errors } = await open(build, lang);
        const [left, right] = versus[build];
        await dispatch(page, "ocr-result", [[line(left, 0.06), line(right, 0.8)]]);
        await page.waitForURL(/\/sheet\?your=/);
        await page.waitForSelector(toast);
        assert.equal(await page.locator(toast).count(), 1);
        const text = await page.textContent(toast);
        for (const en of ["King", "Kazuya", "Ryu", "Ken"].filter((n) => versus[build].includes(n.toUpperCase()))) {
          assert.ok(text.includes(names.characterLabel(en, lang, build)), `${lang}: ${text}`);
        }
        assert.equal(await page.getAttribute(toast, "data-accent"), "opponent");
        await page.screenshot({ path: join(shots, `scan-toast-${build}-${lang}-opened.png`) });

        await dispatch(page, "ocr-result", [[line("zz", 0.06)]]);
        await page.waitForFunction((sel) => document.querySelector(sel)?.getAttribute("data-accent") === "", toast);
        const box = await page.locator(toast).boundingBox();
        const view = page.viewportSize();
        assert.ok(box.x >= 0 && box.x + box.width <= view.width, `${lang}: the toast fits the window (${JSON.stringify(box)})`);
        assert.ok(box.width > view.width / 2, `${lang}: a long scan toast is wider than half the window (${box.width})`);
        assert.equal((await page.textContent(toast)).split("\n").length, 2, "the hint stands on its own line");
        await page.screenshot({ path: join(shots, `scan-toast-${build}-${lang}-missed.png`) });
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });
  });
}
