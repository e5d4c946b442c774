// Move references in the texts of the sheet page and the drill pages: a matchup note's and a key
// point's chip open the move card with the real pointer, a chip switched to its command draws glyphs,
// and a drill's chip on /practice opens the card too. Screenshots of a matchup note with its chip's
// card open, in Japanese and English. The suite of one build: refchips-tekken8 / refchips-sf6.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { closeContext, startHarness, steadyPoint } from "../harness.mjs";
import { MATCHUP, fontsSettled, movesOf, openMatchup, setLang, shotsDir } from "./seed.mjs";

let h;
const SHOWN = (id) => `[data-testid="move-hover-float"]:not([data-pending]) [data-testid="move-hover"][data-move-id="${id}"]`;

async function hoverOnto(page, sel, id) {
  await page.locator(sel).first().scrollIntoViewIfNeeded();
  const at = await steadyPoint(page, sel, { x: 0, dx: 4 });
  await page.mouse.move(at.x - 4, at.y);
  await page.mouse.move(at.x + 2, at.y, { steps: 3 });
  await page.waitForSelector(SHOWN(id));
  await page.waitForFunction(() => document.querySelector('[data-testid="move-hover-float"]')?.getAttribute("data-side"));
}

const closeCard = async (page) => {
  await page.mouse.move(2, 300);
  await page.waitForSelector('[data-testid="move-hover-float"]', { state: "detached" });
};

/** A box lies wholly inside another (nothing of it cut by its row). */
const within = (a, b) => a.x >= b.x - 0.5 && a.y >= b.y - 0.5 && a.x + a.width <= b.x + b.width + 0.5 && a.y + a.height <= b.y + b.height + 0.5;

/** Writes a matchup note and a key point naming `move` on the opponent's sheet, then reloads. */
async function seedTexts(page, sheetId, move) {
  await page.evaluate(
    ([id, m]) => {
      const list = JSON.parse(localStorage.getItem("toravel.sheets.v1") ?? "[]");
      const sheet = list.find((s) => s.id === id);
      const ref = { id: m.id, name: m.name, cmd: m.cmd };
      sheet.notes = [{ id: "mn-chip", text: `まず ${m.name} を見てから横`, refs: [ref], order: 0, col: 0 }];
      const card = { id: "card-chip", sheetId: id, label: "確反", tab: "plan", size: "large", order: 0, isAux: false, lines: [], createdAt: new Date().toISOString(), summaryItems: [{ id: "sum-chip", text: `ガードしたら ${m.name}`, refs: [ref], order: 0 }] };
      sheet.cards = [card, ...(sheet.cards ?? []).filter((c) => c.tab !== "plan").map((c) => c)];
      localStorage.setItem("toravel.sheets.v1", JSON.stringify(list));
    },
    [sheetId, move],
  );
  await page.reload();
  await page.waitForSelector('[data-testid="sheet-page"]');
}

export function describeRefChips(build) {
  before(async () => {
    h = await startHarness();
  });
  after(async () => {
    await h?.close();
  });
  describe(`move reference chips, ${build} build`, () => {
    it("a matchup note's and a key point's reference chip open the move card; a chip switched to its command draws glyphs", async () => {
      const { page, context, errors, oppId } = await openMatchup(h, { build, lang: "ja" });
      const move = (await movesOf(page, build, MATCHUP[build].oppFile)).find((m) => m.cmd && m.name && /[+,]|[0-9][A-Z]/.test(m.cmd));
      await seedTexts(page, oppId, move);
      const noteChip = `[data-testid="note-row"] [data-move-ref="${move.id}"]`;
      for (const lang of ["ja", "en"]) {
        if (lang === "en") await setLang(page, "en");
        await page.waitForSelector(noteChip);
        assert.equal((await page.locator(noteChip).textContent()).trim(), move.name);
        await hoverOnto(page, noteChip, move.id);
        await fontsSettled(page);
        await page.screenshot({ path: join(shotsDir, `matchup-note-chip-hover-${build}-${lang}.png`) });
        await closeCard(page);
      }
      // The key point of the plan card names the same move.
      const keyChip = `[data-testid="card-summary-item"] [data-move-ref="${move.id}"]`;
      await hoverOnto(page, keyChip, move.id);
      await closeCard(page);
      // A click on the note's chip shows every ref of that name as its command, drawn, and saves it.
      await page.locator(noteChip).click();
      await page.waitForFunction((sel) => document.querySelector(sel)?.querySelector(".fd-cmd"), noteChip);
      assert.equal((await page.locator(`${noteChip} .fd-cmd`).count()) > 0, true);
      const chipBox = await page.locator(noteChip).boundingBox();
      const rowBox = await page.locator('[data-testid="note-row"]').first().boundingBox();
      assert.ok(within(chipBox, rowBox), `the drawn chip fits its row: ${JSON.stringify({ chipBox, rowBox })}`);
      // Saved with the note (edits are written after a short pause).
      await page.waitForFunction(
        (id) => JSON.parse(localStorage.getItem("toravel.sheets.v1") ?? "[]").find((s) => s.id === id)?.notes?.find((n) => n.id === "mn-chip")?.refs?.[0]?.show === "cmd",
        oppId,
      );
      await hoverOnto(page, noteChip, move.id);
      await page.screenshot({ path: join(shotsDir, `matchup-note-chip-cmd-hover-${build}-en.png`) });
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    if (build === "tekken8") {
      it("a side the move tracks strongly to is marked closed in the sidestep levels, in Japanese and English", async () => {
        const { page, context, errors, oppId } = await openMatchup(h, { build, lang: "ja" });
        const move = (await movesOf(page, build, MATCHUP[build].oppFile)).find((m) => m.cmd && m.name && !/^H\./.test(m.cmd));
        // The shipped details name no tracking move: one is given the left-tracking tag here.
        await context.route("**/framedata/t8/move-detail.json", (r) => r.fulfill({ json: { [move.id]: { ja: { t: ["左追尾"] }, en: { t: ["Tracks left"] } } } }));
        await seedTexts(page, oppId, move);
        for (const [lang, closed, open] of [["ja", "左横（受付終了）", /（受付終了）/], ["en", " (closed)", / \(closed\)/]]) {
          if (lang === "en") await setLang(page, "en");
          await hoverOnto(page, `[data-testid="note-row"] [data-move-ref="${move.id}"]`, move.id);
          await page.click('[data-testid="hover-step-open"]');
          const left = await page.locator('[data-testid="hover-step-head-l"]').textContent();
          const right = await page.locator('[data-testid="hover-step-head-r"]').textContent();
          assert.ok(lang === "ja" ? left === closed : left.endsWith(closed), left);
          assert.doesNotMatch(right, open);
          assert.equal(await page.locator('[data-testid^="hover-step-l-"]').count(), 0, "the tracked side offers no level");
          assert.equal(await page.locator('[data-testid^="hover-step-r-"]').count(), 3);
          await page.keyboard.press("Escape");
          await page.mouse.move(2, 300);
        }
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    }

    it("a My Focus item's reference chip opens the move card, and the panel stays open while the card is used", async () => {
      const { page, context, errors } = await openMatchup(h, { build, lang: "ja" });
      const move = (await movesOf(page, build, MATCHUP[build].oppFile)).find((m) => m.cmd && m.name);
      await page.evaluate((m) => {
        const game = (JSON.parse(localStorage.getItem("toravel.games.v1") ?? "[]")[0] ?? {}).id ?? "tekken8";
        const now = new Date().toISOString();
        localStorage.setItem("toravel.focus.v1", JSON.stringify([{ id: "focus-chip", gameId: game, text: `${m.name} を待つ`, refs: [{ id: m.id, name: m.name, cmd: m.cmd }], order: 0, createdAt: now, updatedAt: now }]));
      }, move);
      await page.reload();
      await page.click('[data-testid="dock-focus"]');
      const chip = `[data-testid="focus-panel"] [data-move-ref="${move.id}"]`;
      await page.waitForSelector(chip);
      await hoverOnto(page, chip, move.id);
      // A press inside the card (its notes heading) leaves My Focus open.
      await page.locator('[data-testid="move-hover-float"] [data-testid="hover-notes"]').click({ position: { x: 4, y: 4 } });
      assert.equal(await page.locator('[data-testid="focus-panel"]').count(), 1);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("a drill's reference chip on the practice page opens the move card", async () => {
      const { page, context, errors, origin } = await h.newPage({ build, width: 1280, height: 800 });
      await page.goto(origin + "/practice");
      await page.waitForSelector('[data-testid="practice-page"]');
      const move = (await movesOf(page, build, MATCHUP[build].oppFile)).find((m) => m.cmd && m.name);
      await page.evaluate((m) => {
        const now = new Date().toISOString();
        const game = (JSON.parse(localStorage.getItem("toravel.games.v1") ?? "[]")[0] ?? {}).id ?? "tekken8";
        localStorage.setItem("toravel.practice.v1", JSON.stringify([{ id: "prac-chip", gameId: game, name: `${m.name} を見てガード`, refs: [{ id: m.id, name: m.name, cmd: m.cmd, side: "opp" }], order: 0, createdAt: now, updatedAt: now }]));
      }, move);
      await page.reload();
      const chip = `[data-testid="practice-page"] [data-move-ref="${move.id}"]`;
      await page.waitForSelector(chip);
      await hoverOnto(page, chip, move.id);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });
}
