// The clips section of the sheet page, the post view and the share target /addclip/ in Chromium,
// with a loopback stand-in answering the video and post information, the posters, the widget
// script and the thumbnails. In the desktop shell (the scripted stand-in) a clip opens the side
// window and the widget script is never loaded. Screenshots of the section and /addclip/ in both
// builds and all three languages are kept in test-output/clips/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { closeContext, startHarness, until } from "../harness.mjs";
import { startClipServer } from "../clipServer.mjs";
import { BUILDS, fontsSettled, MATCHUP, mouseDrag, storeJson } from "../sheetpage/seed.mjs";

const shots = join(process.env.TORAVEL_TEST_OUTPUT ?? join(import.meta.dirname, "..", "..", "..", "build", "test-output"), "clips");
const VIDEO = "dQw4w9WgXcQ";
const VIDEO2 = "M7lc1UVf-VE";
const POST = "1234567890123456789";
const LANGS = ["ja", "en", "ko"];
let h, fx;

before(async () => {
  mkdirSync(shots, { recursive: true });
  h = await startHarness();
  fx = await startClipServer();
  h.allowOrigin(fx.origin);
});
after(async () => {
  await h?.close();
  await fx?.close();
});

// The clip services pointed at the stand-in, the language set, and the clips section switched on.
const setup = (lang) => ({
  fn: ([services, lang]) => {
    // A language asked for by a test goes in before the page's store reads the settings: written
    // into a running page, the store's cached copy would write the old language back.
    const asked = sessionStorage.getItem("clips.lang");
    if (asked) {
      const s = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ ...s, lang: asked }));
    }
    if (sessionStorage.getItem("clips.seeded")) return;
    sessionStorage.setItem("clips.seeded", "1");
    localStorage.setItem("toravel.clipServices.override.v1", services);
    const s = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
    localStorage.setItem("toravel.settings.v1", JSON.stringify({ ...s, lang }));
    localStorage.setItem("toravel.sheetSections.v1", JSON.stringify({ pnote: false, qc: false, notes: false, combo: false, clip: true, cards: false }));
  },
  arg: [JSON.stringify(fx.services), lang],
});

async function openSheet({ build = "tekken8", lang = "ja", shell = null, width = 1280, height = 860 } = {}) {
  const { page, context, origin, errors } = await h.newPage({ build, init: setup(lang), shell, width, height });
  await page.goto(origin + "/characters");
  const tile = page.locator(`[data-testid="char-entry"][data-name="${MATCHUP[build].opp}"]`);
  await tile.waitFor();
  await tile.focus();
  await page.keyboard.press("Enter");
  await page.waitForURL(/\/sheet\?/);
  await page.waitForSelector('[data-testid="clips-section"]');
  return { page, context, origin, errors };
}

async function addClip(page, text, note = "") {
  if (!(await page.locator('[data-testid="clips-form"]').count())) await page.click('[data-testid="clips-add"]');
  await page.fill('[data-testid="clips-url"]', text);
  if (note) await page.fill('[data-testid="clips-note"]', note);
  await page.press('[data-testid="clips-url"]', "Enter");
}

const storedClips = (page) => storeJson(page, "toravel.clips.v1").then((l) => l ?? []);
const waitForClips = (page, n) => page.waitForFunction((n) => JSON.parse(localStorage.getItem("toravel.clips.v1") ?? "[]").length === n, n);

function answerFixture() {
  fx.set(`video:${VIDEO}`, { json: { title: "Jin punishers in 90 seconds", author_name: "Coach Tora" } });
  fx.set(`video:${VIDEO2}`, { status: 404 });
  // The post text comes from inert parsing: neither the script nor the handler may ever run.
  fx.set(`post:${POST}`, {
    json: {
      author_name: "TEKKEN",
      author_url: "https://twitter.com/TEKKEN",
      html: `<blockquote class="twitter-tweet"><p lang="en">Wall carry  <b>route</b> after 1,2 <a href="https://t.co/abc">https://t.co/abc</a></p>— TEKKEN</blockquote><script>window.__pwned = 1</script><img src="x" onerror="window.__pwned = 2">`,
    },
  });
  fx.set(`poster:${POST}`, { status: 404 });
}

describe("the clips section outside the shell", () => {
  it("adds from pasted text, refuses other links, fills titles from the services and never runs the post's markup", async () => {
    answerFixture();
    const { page, context, errors } = await openSheet();
    await page.waitForSelector('[data-testid="clips-empty"]');
    await addClip(page, "https://example.com/watch?v=abc");
    await page.waitForSelector('[data-testid="clips-error"]');
    assert.equal(await page.getAttribute('[data-testid="clips-url"]', "aria-invalid"), "true");
    await page.fill('[data-testid="clips-url"]', `見て → https://youtu.be/${VIDEO}?t=1m30s. すごい`);
    await page.fill('[data-testid="clips-note"]', "  確反の確認  ");
    await page.press('[data-testid="clips-note"]', "Enter");
    await waitForClips(page, 1);
    await addClip(page, `https://twitter.com/TEKKEN/status/${POST}?s=20`);
    await waitForClips(page, 2);
    await addClip(page, `https://www.youtube.com/shorts/${VIDEO2}`);
    await waitForClips(page, 3);
    const list = await storedClips(page);
    assert.deepEqual(
      list.map((c) => [c.platform, c.sourceKey, c.url, c.note ?? null, c.order]),
      [
        ["youtube", `youtube:${VIDEO}`, `https://www.youtube.com/watch?v=${VIDEO}&t=90s`, "確反の確認", 0],
        ["x", `x:${POST}`, `https://x.com/TEKKEN/status/${POST}`, null, 1],
        ["youtube", `youtube:${VIDEO2}`, `https://www.youtube.com/watch?v=${VIDEO2}`, null, 2],
      ],
    );
    // the video title is written into the record; the post shows its text and author
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.clips.v1"))[0].title === "Jin punishers in 90 seconds");
    const post = page.locator(`[data-clip-id="${list[1].id}"]`);
    await post.locator("text=Wall carry route after 1,2").waitFor();
    assert.equal(await post.locator(".clp-meta").textContent(), "TEKKEN @TEKKEN");
    const video = page.locator(`[data-clip-id="${list[0].id}"]`);
    assert.equal(await video.locator(".clp-meta").textContent(), "Coach Tora ・ 1:30〜");
    assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
    // the 404 answer leaves the fallback title, asked once for the page; the fallback shows
    // before the answer, so the request is awaited rather than assumed
    await page.locator(`[data-clip-id="${list[2].id}"] >> text=YouTubeの動画`).waitFor();
    await until("the lookup of the second video", () => fx.count(`video:${VIDEO2}`) > 0);
    assert.equal(fx.count(`post:${POST}`), 1);
    // with the pointer elsewhere the add button is out of sight, yet the keyboard still reaches it
    await page.mouse.move(1270, 850);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('[data-testid="clips-add"]')).opacity === "0");
    await page.locator('[data-testid="clips-add"]').focus();
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "clips-url");
    assert.equal(fx.count(`video:${VIDEO2}`), 1);
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("plays a video inline, shows a post in the post view, edits, deletes in two steps and reorders by dragging", async () => {
    answerFixture();
    const { page, context } = await openSheet({ build: "sf6" });
    await addClip(page, `https://youtu.be/${VIDEO}?t=75`);
    await waitForClips(page, 1);
    await addClip(page, `https://x.com/TEKKEN/status/${POST}`);
    await waitForClips(page, 2);
    await addClip(page, `https://youtu.be/${VIDEO2}`);
    await waitForClips(page, 3);
    const [a, b, c] = (await storedClips(page)).map((x) => x.id);

    await page.click(`[data-clip-id="${a}"] [data-testid="clip-open"]`);
    const frame = page.locator('[data-testid="clip-player"] iframe');
    assert.equal(await frame.getAttribute("src"), `${fx.origin}/embed/${VIDEO}?rel=0&playsinline=1&start=75&autoplay=1`);
    await page.click('[data-testid="clip-stop"]');
    await page.waitForSelector(`[data-clip-id="${a}"] [data-testid="clip-open"]`);

    await page.click(`[data-clip-id="${b}"] [data-testid="clip-open"]`);
    await page.waitForSelector('[data-testid="xpost-area"]:not([hidden]) [data-testid="fixture-post"]');
    assert.equal(await page.textContent('[data-testid="fixture-post"]'), `Post ${POST} (dark)`);
    assert.equal(fx.count("widget"), 1);
    await page.keyboard.press("Escape");
    await page.waitForSelector('[data-testid="xpost-view"]', { state: "detached" });

    await page.click(`[data-clip-id="${c}"] [data-testid="clip-edit-open"]`);
    await page.fill('[data-testid="clip-edit-note"]', "  wall combo  ");
    await page.click('[data-testid="clip-edit-save"]');
    await page.waitForFunction((id) => JSON.parse(localStorage.getItem("toravel.clips.v1")).find((x) => x.id === id)?.note === "wall combo", c);

    // the last card dropped on the left half of the first goes first
    await mouseDrag(page, `[data-clip-id="${c}"] [data-testid="clip-grip"]`, `[data-clip-id="${a}"]`, { offset: { x: 0.2, y: 0.5 } });
    await page.waitForFunction(([a, b, c]) => {
      const o = Object.fromEntries(JSON.parse(localStorage.getItem("toravel.clips.v1")).map((x) => [x.id, x.order]));
      return o[c] === 0 && o[a] === 1 && o[b] === 2;
    }, [a, b, c]);

    await page.click(`[data-clip-id="${b}"] [data-testid="clip-edit-open"]`);
    await page.click('[data-testid="clip-delete"]');
    assert.equal((await storedClips(page)).length, 3);
    await page.click('[data-testid="clip-delete-again"]');
    await waitForClips(page, 2);
    assert.deepEqual((await storeJson(page, "toravel.clips.deleted.v1")).map((t) => t.id), [b]);
    await closeContext(context);
  });

  it("keeps adopted copies apart: they reorder among themselves and are read-only", async () => {
    const { page, context } = await openSheet();
    const sheetChar = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => new URL(location.href).searchParams.get("opp") === s.id).characterId);
    await page.evaluate((charId) => {
      const at = "2026-12-01T10:00:00.000Z";
      const c = (id, order, extra = {}) => ({ id, gameId: "tekken8", charId, platform: "youtube", sourceKey: `youtube:${id.padEnd(11, "x")}`, url: `https://www.youtube.com/watch?v=${id.padEnd(11, "x")}`, title: id, order, createdAt: at, ...extra });
      localStorage.setItem("toravel.clips.v1", JSON.stringify([c("own-a", 0), c("own-b", 1), c("copy-a", 0, { srcId: "s1" }), c("copy-b", 1, { srcId: "s2" })]));
    }, sheetChar);
    await page.reload();
    await page.waitForSelector('[data-testid="clips-adopted"] [data-clip-id="copy-b"]');
    // a copy dragged onto an own clip lands at the end of the copies, never among the own clips
    await mouseDrag(page, '[data-clip-id="copy-a"] [data-testid="clip-grip"]', '[data-clip-id="own-a"]', { offset: { x: 0.2, y: 0.5 } });
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.clips.v1")).find((x) => x.id === "copy-a").order === 1);
    const orders = Object.fromEntries((await storedClips(page)).map((x) => [x.id, x.order]));
    assert.deepEqual(orders, { "own-a": 0, "own-b": 1, "copy-a": 1, "copy-b": 0 });
    await page.click('[data-clip-id="copy-a"] [data-testid="clip-edit-open"]');
    assert.equal(await page.locator('[data-testid="clip-edit-note"]').count(), 0);
    assert.equal(await page.locator('[data-testid="clip-unadopt"]').count(), 1);
    await closeContext(context);
  });
});

describe("the clips section inside the desktop shell", () => {
  it("opens every clip in the side window and never loads the widget script", async () => {
    answerFixture();
    const before = fx.count("widget");
    const { page, context } = await openSheet({ shell: { label: "main" } });
    await addClip(page, `https://x.com/TEKKEN/status/${POST}`);
    await addClip(page, `https://youtu.be/${VIDEO}`);
    await waitForClips(page, 2);
    const [post, video] = (await storedClips(page)).map((x) => x.id);
    await page.click(`[data-clip-id="${post}"] [data-testid="clip-open"]`);
    await page.click(`[data-clip-id="${video}"] [data-testid="clip-open"]`);
    await page.waitForFunction(() => window.__fakeShell.calls.filter((c) => c.cmd === "open_clip_page").length === 2);
    const calls = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "open_clip_page").map((c) => c.args.url));
    assert.deepEqual(calls, [`https://x.com/TEKKEN/status/${POST}`, `https://www.youtube.com/watch?v=${VIDEO}`]);
    assert.equal(await page.locator('[data-testid="xpost-view"]').count(), 0);
    assert.equal(await page.locator('[data-testid="clip-player"]').count(), 0);
    assert.equal(await page.evaluate(() => [...document.scripts].some((s) => s.src.includes("widgets.js"))), false);
    assert.equal(fx.count("widget"), before);
    await closeContext(context);
  });
});

describe("the share target /addclip/", () => {
  it("takes a shared post from text with a comment, refuses a duplicate and goes to the sheet's clips", async () => {
    const { page, context, origin } = await openSheet();
    const sheetId = new URL(page.url()).searchParams.get("opp");
    const text = encodeURIComponent(`Great combo https://twitter.com/TEKKEN/status/${POST}?s=20 #TEKKEN8`);
    await page.goto(`${origin}/addclip/?title=&text=${text}`);
    await page.waitForSelector('[data-testid="addclip-preview"]');
    assert.equal(new URL(page.url()).search, "");
    assert.match(await page.textContent('[data-testid="addclip-preview"]'), new RegExp(`https://x.com/TEKKEN/status/${POST}`));
    await page.reload();
    await page.waitForSelector('[data-testid="addclip-preview"]');
    await page.click(`.clp-charbtn >> text=${MATCHUP.tekken8.opp.toUpperCase()}`);
    await page.click('[data-testid="addclip-save"]');
    await page.waitForURL(new RegExp(`/sheet\\?id=${sheetId}#clips$`));
    await page.waitForSelector('[data-testid="clip-card"]');
    // the same post again for the same character is refused
    await page.goto(`${origin}/addclip/?url=${encodeURIComponent(`https://x.com/TEKKEN/status/${POST}`)}`);
    await page.click(`.clp-charbtn >> text=${MATCHUP.tekken8.opp.toUpperCase()}`);
    await page.waitForSelector('[data-testid="addclip-already"]');
    assert.equal(await page.isDisabled('[data-testid="addclip-save"]'), true);
    // an address shared without encoding loses its t to the query: the raw address keeps it
    await page.goto(`${origin}/addclip/?url=https://www.youtube.com/watch?v=${VIDEO}&t=42`);
    await page.waitForSelector('[data-testid="addclip-preview"] >> text=0:42〜');
    assert.equal((await storedClips(page)).length, 1);
    await closeContext(context);
  });

  for (const [name, query, key] of [
    ["opened directly", "", "addclip-none"],
    ["shared without a link", "?text=hello%20world", "addclip-none"],
  ]) {
    it(`says what to do when ${name}`, async () => {
      const { page, context, origin } = await h.newPage({ init: setup("en") });
      await page.goto(`${origin}/addclip/${query}`);
      const text = await page.textContent(`[data-testid="${key}"]`);
      assert.equal(text, query ? "Only YouTube and X links can be added." : "Share a link from YouTube or X and choose TORAVEL to add it here.");
      await closeContext(context);
    });
  }
});

describe("pages without their services", () => {
  it("/clips says the feature is unavailable without the data service, and the release has no /cliplinks", async () => {
    for (const build of BUILDS) {
      const { page, context, origin } = await h.newPage({ build, init: setup("en") });
      await page.goto(`${origin}/clips`);
      await page.getByText("This feature is currently unavailable.").waitFor();
      const res = await page.goto(`${origin}/cliplinks`);
      assert.equal(res.status(), 404);
      await page.waitForSelector('[data-testid="not-found"]');
      await closeContext(context);
    }
  });
});

describe("screenshots", () => {
  for (const build of BUILDS) {
    it(`the clips section and /addclip/ in ${build}, in Japanese, English and Korean`, async () => {
      answerFixture();
      const { page, context, origin } = await openSheet({ build, width: 1100, height: 900 });
      const charId = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => new URL(location.href).searchParams.get("opp") === s.id).characterId);
      await page.evaluate(([charId, build, VIDEO, VIDEO2, POST]) => {
        const at = "2026-12-01T10:00:00.000Z";
        const yt = (id, vid, order, extra) => ({ id, gameId: build, charId, platform: "youtube", sourceKey: `youtube:${vid}`, url: `https://www.youtube.com/watch?v=${vid}`, order, createdAt: at, ...extra });
        localStorage.setItem("toravel.clips.v1", JSON.stringify([
          yt("clip-1", VIDEO, 0, { title: "Jin punishers in 90 seconds — every launch punisher with the frames you need", srcAuthor: "Coach Tora", note: "ガード後の確反まとめ", url: `https://www.youtube.com/watch?v=${VIDEO}&t=3725s` }),
          { id: "clip-2", gameId: build, charId, platform: "x", sourceKey: `x:${POST}`, url: `https://x.com/TEKKEN/status/${POST}`, order: 1, createdAt: at },
          yt("clip-3", VIDEO2, 2, {}),
          yt("clip-4", VIDEO2, 0, { srcId: "s-1", title: "Community: wall carry routes", srcAuthor: "TK Lab", note: "壁運びのルート" }),
        ]));
      }, [charId, build, VIDEO, VIDEO2, POST]);
      for (const lang of LANGS) {
        await page.evaluate((lang) => sessionStorage.setItem("clips.lang", lang), lang);
        await page.reload();
        await page.waitForSelector('[data-testid="clips-adopted"] [data-clip-id="clip-4"]');
        assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
        await page.locator('[data-clip-id="clip-2"] >> text=Wall carry route after 1,2').waitFor();
        await page.locator('[data-testid="clips-section"]').hover();
        await page.click('[data-testid="clips-add"]');
        await fontsSettled(page);
        await page.locator('[data-section="clip"]').screenshot({ path: join(shots, `section-${build}-${lang}.png`) });
        await page.goto(`${origin}/addclip/?text=${encodeURIComponent(`https://youtu.be/${VIDEO}?t=65`)}`);
        await page.waitForSelector('[data-testid="addclip-preview"]');
        await page.click(".clp-charbtn >> nth=0");
        await fontsSettled(page);
        await page.screenshot({ path: join(shots, `addclip-${build}-${lang}.png`) });
        await page.goBack();
      }
      await closeContext(context);
    });
  }
});
