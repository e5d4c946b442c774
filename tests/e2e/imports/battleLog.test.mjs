// The Street Fighter 6 battle-log link in the pages: a battle log of over a megabyte raised as the
// native link's event fills the waiting placeholder and makes the other records, the settings section
// and the log rows' marks in three languages (screenshots), and a refused document that changes nothing.
// The TEKKEN 8 build shows neither the section nor a mark without a registered id.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { closeContext, shellEvent, startHarness } from "../harness.mjs";
import { shotDir } from "../log/loadTs.mjs";
import { storeInit } from "../log/seed.mjs";

let h;
const shots = join(shotDir(), "..", "imports");
before(async () => {
  h = await startHarness();
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

const SID = "1234567890";
const NOW = Date.now();
const MIN = 60_000;
const iso = (ms) => new Date(ms).toISOString();

function store(build, lang, settings = {}, records = []) {
  const chars = build === "sf6" ? [{ id: "char-ken", gameId: "sf6", name: "ケン", nameEn: "Ken" }] : [{ id: "char-jin", gameId: "tekken8", name: "仁", nameEn: "Jin" }];
  return {
    "toravel.games.v1": JSON.stringify([{ id: build, name: build === "sf6" ? "Street Fighter 6" : "Tekken 8", slug: build }]),
    "toravel.characters.v1": JSON.stringify(chars),
    "toravel.matchlogs.v1": JSON.stringify(records),
    "toravel.settings.v1": JSON.stringify({ lang, currentGameId: build, residencyIntroSeenV1: true, ...settings }),
  };
}
const waiting = (id, at, over = {}) => ({ id, gameId: "sf6", oppCharId: "char-ken", source: "auto", onlineMode: "ranked", gamesFromImport: true, createdAt: iso(at), ...over });

function entry(atMs, oppSid, mine, theirs, name) {
  return {
    uploaded_at: Math.floor(atMs / 1000),
    replay_battle_type: 1,
    player1_info: { player: { short_id: Number(SID), fighter_id: "Me" }, playing_character_tool_name: "ryu", playing_character_id: 1, round_results: mine },
    player2_info: { player: { short_id: oppSid, fighter_id: name }, playing_character_tool_name: "ken", playing_character_id: 2, round_results: theirs },
  };
}

async function open(build, path, init, { width = 1100, height = 820 } = {}) {
  const ctx = await h.newPage({ build, shell: { label: build === "sf6" ? "sf6" : "main" }, width, height, init: storeInit(init) });
  await ctx.page.goto(ctx.origin + path);
  return ctx;
}
const settle = async (page) => {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(150);
};

describe("battle-log link", () => {
  it("imports a battle log of over a megabyte raised by the link and shows it in the settings", async () => {
    const { page, context, errors } = await open("sf6", "/settings/", store("sf6", "ja", { sf6BbcSid: SID, sf6BbcEnabled: true }, [waiting("mlog-ph", NOW - 40 * MIN)]));
    await page.waitForSelector('[data-testid="bbc-import"]');
    const list = [entry(NOW - 38 * MIN, 555, [1, 1], [0], "<img src=x onerror=alert(1)>")];
    for (let i = 0; i < 2500; i++) list.push(entry(NOW - 60 * MIN - i * 300_000, 1000 + i, [1, 0, 1], [0, 1], "x".repeat(200)));
    const text = JSON.stringify({ props: { pageProps: { common: { statusCode: 200 }, replay_list: list } } });
    assert.ok(text.length > 1_000_000);
    await shellEvent(page, "bbc-battlelog", JSON.stringify(text));
    await page.waitForFunction(() => document.querySelector('[data-testid="bbc-status"]')?.textContent?.includes("2501"), null, { timeout: 20_000 });
    const logs = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.matchlogs.v1")));
    assert.equal(logs.length, 2501);
    const ph = logs.find((r) => r.id === "mlog-ph");
    assert.equal(ph.oppTekkenId, "555");
    assert.deepEqual(ph.games, ["win"]);

    // A document that is not a battle log changes nothing and says so.
    await shellEvent(page, "bbc-battlelog", JSON.stringify("<html>please sign in</html>"));
    await page.waitForFunction(() => document.querySelector('[data-testid="bbc-status"]')?.textContent?.includes("読めませんでした"));
    const after = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.matchlogs.v1")));
    assert.equal(after.length, 2501);
    // The opponent's name is text.
    assert.equal(await page.evaluate(() => document.querySelectorAll("img[src=x]").length), 0);
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("keeps screenshots of the section and of the rows' marks in three languages", async () => {
    for (const lang of ["ja", "en", "ko"]) {
      for (const failing of [false, true]) {
        const settings = { sf6BbcSid: SID, sf6BbcEnabled: true, sf6BbcLastAt: iso(NOW - 5 * MIN), ...(failing ? { sf6BbcErrorAt: iso(NOW - MIN) } : {}) };
        const records = [waiting("w1", NOW - 2 * MIN), { ...waiting("done", NOW - 50 * MIN), gamesFromImport: undefined, games: ["win", "win"], result: "win", yourCharId: "char-ken" }];
        const { page, context } = await open("sf6", "/log/list/", store("sf6", lang, settings, records));
        await page.waitForSelector('[data-testid="log-row"]');
        const mark = failing ? "import-failing" : "import-pending";
        await page.waitForSelector(`[data-testid="log-row"][data-id="w1"] [data-testid="${mark}"]`);
        assert.equal(await page.locator('[data-testid="log-row"][data-id="done"] [data-testid^="import-"]').count(), 0);
        const box = await page.locator(`[data-testid="${mark}"]`).first().boundingBox();
        const row = await page.locator('[data-testid="log-row"][data-id="w1"]').boundingBox();
        assert.ok(box && row && box.x + box.width <= row.x + row.width + 0.5, "the mark stays inside its row");
        await settle(page);
        await page.screenshot({ path: join(shots, `marks-sf6-${lang}${failing ? "-failing" : ""}.png`) });
        await page.goto(page.url().replace(/\/log\/list\/.*$/, "/settings/"));
        await page.waitForSelector('[data-testid="bbc-import"]');
        if (failing) assert.ok((await page.locator('[data-testid="bbc-status"]').innerText()).length > 0);
        await page.evaluate(() => document.querySelector('[data-testid="bbc-import"]').scrollIntoView({ block: "start" }));
        await settle(page);
        await page.locator('[data-testid="bbc-import"]').screenshot({ path: join(shots, `bbc-sf6-${lang}${failing ? "-failing" : ""}.png`) });
        await closeContext(context);
      }
      // Link off: the sign-in button, and no marks.
      const { page, context } = await open("sf6", "/settings/", store("sf6", lang));
      await page.waitForSelector('[data-testid="bbc-connect"]');
      await page.goto(page.url().replace(/\/settings\/.*$/, "/log/"));
      await page.waitForSelector("main.lg-page");
      assert.equal(await page.locator('[data-testid="wavu-credit"]').count(), 0, "the credit is the TEKKEN 8 results'");
      await page.goto(page.url().replace(/\/log\/.*$/, "/settings/"));
      await page.waitForSelector('[data-testid="bbc-connect"]');
      await page.evaluate(() => document.querySelector('[data-testid="bbc-import"]').scrollIntoView({ block: "start" }));
      await settle(page);
      await page.locator('[data-testid="bbc-import"]').screenshot({ path: join(shots, `bbc-sf6-${lang}-off.png`) });
      await closeContext(context);

      const tk = await open("tekken8", "/log/list/", store("tekken8", lang, {}, [{ ...waiting("t1", NOW - 2 * MIN), gameId: "tekken8", oppCharId: "char-jin" }]));
      await tk.page.waitForSelector('[data-testid="log-row"]');
      assert.equal(await tk.page.locator('[data-testid^="import-"]').count(), 0, "no registered id: nothing is waiting");
      await tk.page.goto(tk.origin + "/log/");
      await tk.page.waitForSelector('[data-testid="wavu-credit"]');
      assert.match(await tk.page.locator('[data-testid="wavu-credit"]').innerText(), /Wavu Wank/);
      await tk.page.goto(tk.origin + "/settings/");
      await tk.page.waitForSelector("main");
      assert.equal(await tk.page.locator('[data-testid="bbc-import"]').count(), 0);
      await tk.page.screenshot({ path: join(shots, `settings-tekken8-${lang}.png`) });
      await closeContext(tk.context);
    }
  });

  it("ends the wait of \"import now\" with the error line when the fetch cannot start", async () => {
    const init = store("sf6", "ja", { sf6BbcSid: SID, sf6BbcEnabled: true });
    const ctx = await h.newPage({ build: "sf6", shell: { label: "sf6", replies: { bbc_fetch: { reject: "busy" } } }, init: storeInit(init) });
    const { page, context } = ctx;
    await page.goto(ctx.origin + "/settings/");
    await page.click('[data-testid="bbc-fetch"]');
    await page.waitForFunction(() => document.querySelector('[data-testid="bbc-status"]')?.textContent?.includes("読めませんでした"));
    assert.equal(await page.textContent('[data-testid="bbc-fetch"]'), "今すぐ取り込む");
    assert.equal(await page.isDisabled('[data-testid="bbc-fetch"]'), false);
    // a fetch that starts keeps the wait until the link answers
    await page.evaluate(() => window.__fakeShell.setReply("bbc_fetch", { value: null }));
    await page.click('[data-testid="bbc-fetch"]');
    await page.waitForFunction(() => window.__fakeShell.calls.filter((c) => c.cmd === "bbc_fetch").length === 2);
    assert.equal(await page.textContent('[data-testid="bbc-fetch"]'), "読み込み中…");
    await closeContext(context);
  });

  it("asks for the battle log when the profile number arrives", async () => {
    const { page, context } = await open("sf6", "/settings/", store("sf6", "en"));
    await page.waitForSelector('[data-testid="bbc-connect"]');
    await shellEvent(page, "bbc-sid", JSON.stringify("0012"));
    await page.waitForSelector('[data-testid="bbc-connected"]');
    assert.match(await page.locator('[data-testid="bbc-connected"]').innerText(), /0012/);
    const calls = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "bbc_fetch"));
    assert.deepEqual(calls.map((c) => c.args), [{ sid: "0012" }]);
    await page.locator('[data-testid="bbc-disconnect"]').click();
    await page.waitForSelector('[data-testid="bbc-stopped"]');
    await page.waitForSelector('[data-testid="bbc-connect"]');
    await closeContext(context);
  });
});
