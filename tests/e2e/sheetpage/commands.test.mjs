// Move commands on the sheet's cards: the longest commands of a character in a small card are
// shown whole (wrapped over more lines where they do not fit), with the whole command on hover and
// in the accessible name; screenshots in English and Japanese for both builds.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { closeContext, startHarness } from "../harness.mjs";
import { BUILDS, MATCHUP, fontsSettled, movesOf, openMatchup, seedCards, shotsDir } from "./seed.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

describe("move commands on the sheet's cards", () => {
  for (const build of BUILDS) {
    for (const lang of ["en", "ja"]) {
      it(`${build}, ${lang}: the longest commands are shown whole in a small card`, async () => {
        const { page, context, errors, oppId } = await openMatchup(h, { build, lang });
        const all = await movesOf(page, build, MATCHUP[build].oppFile);
        const longest = all
          .filter((m) => m.cmd && m.name)
          .sort((a, b) => b.cmd.length - a.cmd.length)
          .slice(0, 6);
        assert.ok(longest.length >= 3, "the character has moves with commands");
        await seedCards(page, oppId, [{ label: "Long commands", tab: "moves", moves: longest }]);
        await page.click('[data-testid="sheet-tab-moves"]');
        await page.waitForSelector(`[data-testid="sheet-pane-moves"] [data-testid="card-line"][data-move-ref="${longest[0].id}"] .sp-line-cmd > *`);
        await fontsSettled(page);
        const lines = await page.$$eval('[data-testid="sheet-pane-moves"] [data-testid="card-line"][data-move-ref]', (els) =>
          els.map((li) => {
            const cell = li.querySelector(".sp-line-cmd");
            const glyphs = cell.firstElementChild;
            const row = li.getBoundingClientRect();
            const drawn = glyphs.getBoundingClientRect();
            return {
              ref: li.getAttribute("data-move-ref"),
              title: cell.getAttribute("title"),
              name: glyphs.getAttribute("aria-label") ?? glyphs.textContent,
              overflow: cell.scrollWidth - cell.clientWidth,
              pastRow: drawn.right - row.right,
            };
          }),
        );
        for (const m of longest) {
          const line = lines.find((l) => l.ref === m.id);
          assert.ok(line, `line of ${m.id}`);
          assert.equal(line.title, m.cmd, "the whole command on hover");
          if (build === "tekken8") assert.equal(line.name, m.cmd, "the whole command is the accessible name");
          assert.ok(line.overflow <= 1 && line.pastRow <= 1, `${m.cmd} is drawn whole (${JSON.stringify(line)})`);
        }
        const card = page.locator('[data-testid="sheet-pane-moves"] [data-testid="sheet-card"][data-label="Long commands"]');
        await card.screenshot({ path: join(shotsDir, `commands-${build}-${lang}.png`) });
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    }
  }
});
