// The search page and the move search widgets on the real frame data, in both builds.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, holdClock, startHarness } from "../harness.mjs";

// The Japanese and Korean faces come in unicode-range pieces: ask for the ones the page's text needs.
const fontsLoaded = (page) =>
  page.evaluate(async () => {
    const text = document.body.innerText;
    await Promise.all(["Noto Sans JP Variable", "Noto Sans KR Variable"].map((f) => document.fonts.load(`14px "${f}"`, text)));
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });

const shots = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "test-output", "framedata");
mkdirSync(shots, { recursive: true });

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

// The language a test asks for (through askLang) goes in before the page's store reads the
// settings: written into a running page, a host of the frame that writes the settings later (the
// frame mounts them after the first paint) would write the cached old language back.
const withLang = (lang) => ({
  fn: (l) => {
    const asked = sessionStorage.getItem("search.lang");
    if (asked) localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: asked }));
    else if (!localStorage.getItem("toravel.settings.v1")) localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: l }));
  },
  arg: lang,
});
const askLang = (page, lang) => page.evaluate((l) => sessionStorage.setItem("search.lang", l), lang);

describe("search page, TEKKEN 8", () => {
  it("shows characters and moves for a query in the address, in every language", async () => {
    const { page, context, origin, errors } = await h.newPage({ init: withLang("ja") });
    for (const lang of ["ja", "en", "ko"]) {
      await page.goto(origin + "/search/?q=" + encodeURIComponent("jin"));
      await askLang(page, lang);
      await page.reload();
      await page.waitForSelector('[data-testid="search-chars"] [data-char="jin"]');
      await page.waitForSelector('[data-testid="search-moves"] [data-testid="move-row"]');
      const chars = await page.$$eval('[data-testid="search-chars"] [data-char]', (els) => els.map((e) => e.getAttribute("data-char")));
      assert.equal(chars[0], "jin", "the exact name comes first");
      assert.ok(chars.includes("devil-jin"));
      assert.ok((await page.$$('[data-testid="search-moves"] [data-testid="move-row"]')).length <= 8);
      await fontsLoaded(page);
      await page.screenshot({ path: join(shots, `search-jin-tekken8-${lang}.png`), fullPage: true });
    }
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("writes the query into the address after the typing pause, and at once on submit", async () => {
    const { page, context, origin } = await h.newPage({ init: withLang("en") });
    await page.goto(origin + "/search/");
    await page.waitForSelector('[data-testid="search-empty"]');
    await page.fill('[data-testid="search-input"]', "df1");
    assert.equal(new URL(page.url()).search, "", "not before the pause");
    await page.waitForURL((u) => u.search === "?q=df1");
    await page.waitForSelector('[data-testid="search-moves"] [data-testid="move-row"]');
    // Enter does not wait for the pause: on a held clock the pause never ends, so only Enter can
    // write the address.
    await holdClock(page);
    await page.fill('[data-testid="search-input"]', "ws4");
    await page.press('[data-testid="search-input"]', "Enter");
    await page.waitForURL((u) => u.search === "?q=ws4");
    await page.clock.resume();
    await page.fill('[data-testid="search-input"]', "");
    await page.waitForURL((u) => u.pathname === "/search/" && u.search === "");
    await closeContext(context);
  });

  it("lists only per-character counts over 300 matches until a character is chosen", async () => {
    const { page, context, origin } = await h.newPage({ init: withLang("en") });
    await page.goto(origin + "/search/?q=1");
    await page.waitForSelector('[data-testid="search-all-moves"]');
    const label = await page.textContent('[data-testid="search-all-moves"]');
    const n = Number(/\d+/.exec(label)[0]);
    assert.ok(n > 300, `many moves answer "1": ${n}`);
    await page.click('[data-testid="search-all-moves"]');
    await page.waitForSelector('[data-testid="all-move-many"]');
    assert.equal(await page.$$eval('[data-testid="all-move-search"] [data-testid="move-row"]', (r) => r.length), 0);
    await page.screenshot({ path: join(shots, "all-move-counts-tekken8.png") });
    await page.click('[data-testid="all-move-group"][data-char="jin"] .fd-charhead');
    await page.waitForSelector('[data-testid="all-move-search"] [data-testid="move-row"]');
    assert.deepEqual(await page.$$eval('[data-testid="all-move-group"]', (g) => g.map((e) => e.getAttribute("data-char"))), ["jin"]);
    await page.keyboard.press("Escape");
    await page.waitForSelector('[data-testid="all-move-search"]', { state: "detached" });
    await closeContext(context);
  });

  it("cycles the sort and sidestep chips and narrows by a flag chip", async () => {
    const { page, context, origin } = await h.newPage({ init: withLang("ja") });
    await page.goto(origin + "/search/?q=" + encodeURIComponent("df+2"));
    await page.waitForSelector('[data-testid="search-all-moves"]');
    await page.click('[data-testid="search-all-moves"]');
    const dialog = '[data-testid="all-move-search"]';
    await page.waitForSelector(dialog + ' [data-testid="sort-su"]');
    const sortText = () => page.textContent(dialog + ' [data-testid="sort-su"]');
    assert.equal(await sortText(), "発生順");
    await page.click(dialog + ' [data-testid="sort-su"]');
    assert.equal(await sortText(), "発生順 ↑");
    await page.click(dialog + ' [data-testid="sort-blk"]');
    assert.equal(await sortText(), "発生順", "choosing one sort clears the other");
    assert.equal(await page.textContent(dialog + ' [data-testid="sort-blk"]'), "硬直順 ↑");
    await page.click(dialog + ' [data-testid="sort-blk"]');
    assert.equal(await page.textContent(dialog + ' [data-testid="sort-blk"]'), "硬直順 ↓");
    await page.click(dialog + ' [data-testid="sort-blk"]');
    assert.equal(await page.textContent(dialog + ' [data-testid="sort-blk"]'), "硬直順");
    const step = dialog + ' [data-testid="step-l"]';
    assert.equal(await page.textContent(step), "左横移動");
    await page.click(step);
    assert.equal(await page.textContent(step), "左に弱い");
    await page.click(step);
    assert.equal(await page.textContent(step), "左に強い");
    await page.click(step);
    assert.equal(await page.textContent(step), "左横移動");
    const count = async () => Number(/\d+/.exec((await page.textContent('[data-testid="all-move-count"]')) ?? "0")[0]);
    const before = await count();
    await page.click(dialog + ' [data-testid="flag-hom"]');
    await page.waitForFunction((b) => {
      const t = document.querySelector('[data-testid="all-move-count"]')?.textContent ?? "";
      return Number(/\d+/.exec(t)?.[0] ?? -1) < b;
    }, before);
    assert.ok((await count()) > 0);
    await page.screenshot({ path: join(shots, "all-move-homing-tekken8-ja.png") });
    await closeContext(context);
  });

  it("drags a move with its id, command and label", async () => {
    const { page, context, origin } = await h.newPage({ init: withLang("en") });
    await page.goto(origin + "/search/?q=" + encodeURIComponent("Black Wing Rondo"));
    const row = '[data-testid="search-moves"] [data-move-id="Jin-1,2,1"]';
    await page.waitForSelector(row);
    const payload = await page.evaluate((sel) => {
      const el = document.querySelector(sel);
      const dt = new DataTransfer();
      el.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: dt }));
      return [dt.getData("trvl/move"), dt.getData("text/plain")];
    }, row);
    const expected = { k: "trvl-move", id: "Jin-1,2,1", cmd: "1,2,1", text: "Left Right > Black Wing Rondo" };
    assert.deepEqual(payload.map((p) => JSON.parse(p)), [expected, expected]);
    await closeContext(context);
  });
});

describe("search page, Street Fighter 6", () => {
  it("finds characters and their moves, with the shipped data's credit, in every language", async () => {
    const { page, context, origin, errors } = await h.newPage({ build: "sf6", init: withLang("ja") });
    for (const lang of ["ja", "en", "ko"]) {
      await page.goto(origin + "/search/?q=" + encodeURIComponent("ryu"));
      await askLang(page, lang);
      await page.reload();
      await page.waitForSelector('[data-testid="search-chars"] [data-char="ryu"]');
      // "ryu" is in the names of the Shoryuken moves (and in no Japanese name, so only in English and Korean).
      await page.waitForSelector('[data-testid="search-move-count"]');
      const count = Number(/\d+/.exec(await page.textContent('[data-testid="search-move-count"]'))[0]);
      if (lang === "ja") assert.equal(count, 0);
      else {
        const rows = await page.$$eval('[data-testid="search-moves"] [data-testid="move-row"]', (r) => r.map((e) => e.getAttribute("data-move-id")));
        assert.ok(count > 0 && rows.length > 0 && rows.every((id) => /ryu/i.test(id)), `${lang}: ${count} ${rows.join(" ")}`);
      }
      const credit = await page.textContent('[data-testid="data-credit"]');
      assert.match(credit, /4rays\/sf6-move-data/);
      assert.doesNotMatch(credit, /Wavu|TekkenDocs/, "no TEKKEN 8 credit in this build");
      await fontsLoaded(page);
      await page.screenshot({ path: join(shots, `search-ryu-sf6-${lang}.png`), fullPage: true });
    }
    assert.deepEqual(errors, []);
    await closeContext(context);
  });
});
