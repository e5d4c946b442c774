// The sheet's card rail (the detail view's list of cards) at 1280 × 800 in both builds, Japanese and
// English: it is taller than its box, and the line its lower edge cuts fades out before the edge, so
// no label is drawn cut off there; scrolled to its end, the last label is whole and nothing fades.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { afterFrames, closeContext, startHarness } from "../harness.mjs";
import { BUILDS, fontsSettled, openMatchup, shotsDir } from "./seed.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

/** Ink (pixels standing out from the page surface) in each of the rail picture's last `rows` rows. */
async function inkOfLastRows(page, rail, rows) {
  const png = (await rail.screenshot()).toString("base64");
  return page.evaluate(
    async ({ png, rows }) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = c.getContext("2d");
      ctx.drawImage(bitmap, 0, 0);
      const bg = [0x0b, 0x0e, 0x14];
      const out = [];
      for (let y = bitmap.height - rows; y < bitmap.height; y++) {
        const d = ctx.getImageData(0, y, bitmap.width, 1).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (Math.abs(d[i] - bg[0]) + Math.abs(d[i + 1] - bg[1]) + Math.abs(d[i + 2] - bg[2]) > 60) n++;
        out.push(n);
      }
      return out;
    },
    { png, rows },
  );
}

/** The labels of the rail that its lower edge cuts, and whether the rail has more below. */
const atLowerEdge = (rail) =>
  rail.evaluate((box) => {
    const b = box.getBoundingClientRect();
    const cut = [...box.querySelectorAll(".sp-detail-chip, .sp-detail-entry")]
      .map((e) => ({ text: e.textContent, r: e.getBoundingClientRect() }))
      .filter(({ r }) => r.top < b.bottom - 1 && r.bottom > b.bottom + 1)
      .map(({ text }) => text);
    return { cut, more: box.scrollHeight - box.clientHeight - box.scrollTop > 1 };
  });

for (const build of BUILDS) {
  describe(`the sheet's card rail in the ${build} build`, () => {
    for (const lang of ["ja", "en"]) {
      it(`fades the line its lower edge cuts and shows the last label whole at its end (${lang})`, async () => {
        const { page, context, errors } = await openMatchup(h, { build, lang, width: 1280, height: 800 });
        const rail = page.locator(".sp-detail-list");
        await rail.waitFor();
        await rail.scrollIntoViewIfNeeded();
        await fontsSettled(page);
        await afterFrames(page, 2);
        const top = await atLowerEdge(rail);
        assert.equal(top.more, true, "the rail holds more than its box shows");
        await rail.screenshot({ path: join(shotsDir, `rail-${build}-${lang}-top.png`) });
        const edge = await inkOfLastRows(page, rail, 4);
        assert.deepEqual(edge, [0, 0, 0, 0], `nothing is drawn at the lower edge (cut: ${top.cut.join(", ") || "none"})`);

        await rail.evaluate((el) => el.scrollTo({ top: el.scrollHeight, behavior: "instant" }));
        await afterFrames(page, 2);
        const end = await atLowerEdge(rail);
        assert.equal(end.more, false);
        assert.deepEqual(end.cut, [], "no label is cut at the end of the rail");
        const last = rail.locator(".sp-detail-entry").last();
        const [lb, bb] = await Promise.all([last.boundingBox(), rail.boundingBox()]);
        assert.ok(lb.y + lb.height <= bb.y + bb.height, "the last label lies inside the box");
        const lastInk = await inkOfLastRows(page, rail, Math.round(bb.y + bb.height - lb.y));
        assert.ok(lastInk.some((n) => n > 0), "the last label is drawn, not faded out");
        await rail.screenshot({ path: join(shotsDir, `rail-${build}-${lang}-end.png`) });
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    }
  });
}
