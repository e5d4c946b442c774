// Every picture the how-to guide can ask for ships in both exports and decodes in the browser,
// at the width its layout expects.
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

const NAMES = ["guide-1", "guide-2", "loop", "guide-4"];

describe("how-to pictures", () => {
  for (const build of ["tekken8", "sf6"]) {
    it(`decode for every language and layout in the ${build} build`, async () => {
      const { page, context, origin } = await h.newPage({ build });
      await page.goto(origin + "/404.html");
      const paths = [];
      for (const name of NAMES)
        for (const phone of [false, true])
          for (const lang of ["ja", "en", "ko"])
            paths.push([`${build === "sf6" ? "/howto/sf6/" : "/howto/"}${name}${phone ? "-phone" : ""}-${lang}.webp`, phone ? 480 : 1560]);
      const widths = await page.evaluate(
        (list) =>
          Promise.all(
            list.map(async ([src]) => {
              const img = new Image();
              img.src = src;
              try {
                await img.decode();
                return img.naturalWidth;
              } catch {
                return 0;
              }
            }),
          ),
        paths,
      );
      paths.forEach(([src, want], i) => assert.equal(widths[i], want, src));
      await closeContext(context);
    });
  }
});
