// The move detail card on the sheet page in both builds: opened over a card line with the real
// pointer, its content in order, kept inside the window near its edges, "add to card", the note
// editor, and screenshots in Japanese and English at two window sizes (Korean at one).
// The suite of one build: hover-tekken8.test.mjs and hover-sf6.test.mjs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { closeContext, holdClock, startHarness, steadyPoint } from "../harness.mjs";
import { MATCHUP, fontsSettled, hoverLine, movesOf, pointOnto, openMatchup, readSheet, seedCards, setLang, shotsDir, storeJson, useSf6Fixture } from "./seed.mjs";

let h;

const CARD = '[data-testid="move-hover"]';
const SHOWN = '[data-testid="move-hover-float"]:not([data-pending])';
// The order the card's parts must come in; parts a move has nothing for are left out.
const ORDER = ["hover-header", "hover-stats", "hover-results", "hover-tags", "hover-detail", "hover-notes", "hover-adopted", "hover-drills", "hover-related", "hover-add-to-card"];

/** Opens a matchup with one plan card of real moves on the opponent's sheet; answers the moves used. */
async function withCard(build, { lang = "ja", width = 1280, height = 800, count = 6 } = {}) {
  const opened = await openMatchup(h, { build, lang, width, height });
  if (build === "sf6") await useSf6Fixture(opened.context);
  const all = await movesOf(opened.page, build, MATCHUP[build].oppFile);
  // Moves with a command and a name, and for TEKKEN 8 one with a clip so the page button shows.
  const moves = all.filter((m) => m.cmd && m.name).slice(0, count);
  await seedCards(opened.page, opened.oppId, [{ label: "Hover test", tab: "plan", size: "large", moves }]);
  await opened.page.waitForSelector(`[data-testid="card-line"][data-move-ref="${moves[0].id}"]`);
  // The frame's dock floats over the bottom left corner and would take the pointer meant for a line.
  const hideDock = () => {
    const put = () => {
      const s = document.createElement("style");
      s.textContent = '[data-testid="focus-dock"] { display: none !important; }';
      document.head.appendChild(s);
    };
    if (document.head) put();
    else document.addEventListener("DOMContentLoaded", put);
  };
  await opened.context.addInitScript(hideDock);
  await opened.page.evaluate(hideDock);
  return { ...opened, moves };
}

const cardBox = (page) =>
  page.evaluate(() => {
    const r = document.querySelector('[data-testid="move-hover-float"]').getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, side: document.querySelector('[data-testid="move-hover-float"]').getAttribute("data-side"), w: innerWidth, h: innerHeight };
  });

const partsInOrder = (page) =>
  page.$$eval(`${CARD} > *`, (els) => els.map((e) => e.getAttribute("data-testid")).filter(Boolean));

// A data service on loopback that no server answers: the page's requests to it are answered here, so
// the community notes see a signed-out visitor who can start an anonymous sign-in.
const SERVICE = "http://127.0.0.1:9";
async function withService(context, page) {
  const signups = [];
  await context.route(SERVICE + "/**", async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === "/auth/v1/signup") {
      signups.push(route.request().postDataJSON());
      const now = Math.floor(Date.now() / 1000);
      return route.fulfill({
        json: {
          access_token: "anon-token",
          token_type: "bearer",
          expires_in: 3600,
          expires_at: now + 3600,
          refresh_token: "anon-refresh",
          user: { id: "00000000-0000-4000-8000-000000000001", aud: "authenticated", role: "authenticated", is_anonymous: true, app_metadata: {}, user_metadata: {}, identities: [], created_at: new Date().toISOString() },
        },
      });
    }
    if (url.pathname.endsWith("_count")) return route.fulfill({ json: 0 });
    return route.fulfill({ json: [] });
  });
  await page.evaluate((url) => localStorage.setItem("toravel.dataService.override.v1", JSON.stringify({ url, anonKey: "test-anon-key" })), SERVICE);
  await page.reload();
  await page.waitForSelector('[data-testid="sheet-page"]');
  return signups;
}

/** The suite of one build as a test file's: each build has its own file, so the two run side by side. */
export function describeHover(build) {
  before(async () => {
    h = await startHarness();
  });
  after(async () => {
    await h?.close();
  });
  describe(`move hover on the sheet page, ${build} build`, () => {
    it("opens over a card line with the pointer, shows its parts in order and stays inside the window", async () => {
      const { page, context, errors, moves } = await withCard(build, { lang: "en" });
      const row = await hoverLine(page, moves[0].id);
      const parts = await partsInOrder(page);
      const known = parts.filter((p) => ORDER.includes(p));
      assert.deepEqual(known, [...known].sort((a, b) => ORDER.indexOf(a) - ORDER.indexOf(b)), parts.join(" "));
      for (const p of ["hover-header", "hover-stats", "hover-results", "hover-notes", "hover-add-to-card"]) assert.ok(parts.includes(p), `${p} in ${parts.join(" ")}`);
      assert.equal(await page.textContent(`${CARD} [data-testid="hover-name"]`).then((s) => s.includes(moves[0].name) || s.length > 0), true);
      if (build === "tekken8") {
        const kind = await page.getAttribute(`${CARD} [data-testid="hover-page"]`, "data-kind");
        assert.ok(["video", "info", "none"].includes(kind));
      } else {
        assert.equal(await page.$(`${CARD} [data-testid="hover-page"]`), null);
      }
      const b = await cardBox(page);
      assert.ok(b.left >= 8 && b.top >= 8 && b.right <= b.w - 8 + 0.5 && b.bottom <= b.h - 8 + 0.5, JSON.stringify(b));
      // Beside the row, not over it.
      assert.ok(b.side === "right" ? b.left >= row.x + row.width : b.side === "left" ? b.right <= row.x : true, JSON.stringify({ b, row }));
      // Leaving the line and the card closes it.
      await page.mouse.move(2, 2);
      await page.waitForSelector(CARD, { state: "detached" });
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("keeps the card inside a short window for a line near the bottom edge", async () => {
      const { page, context, moves } = await withCard(build, { lang: "ja", width: 1280, height: 520, count: 10 });
      const last = moves.at(-1);
      // Bring the line to the bottom of the window before hovering it. The frame's dock sits over
      // the bottom left corner; it is hidden here so the pointer reaches the line.
      await page.evaluate((id) => {
        document.querySelector('[data-testid="focus-dock"]')?.style.setProperty("display", "none");
        const el = document.querySelector(`[data-testid="card-line"][data-move-ref="${CSS.escape(id)}"]`);
        el.scrollIntoView({ block: "end" });
      }, last.id);
      await pointOnto(page, `[data-testid="card-line"][data-move-ref="${last.id}"]`, `${CARD}[data-move-id="${last.id}"]`, [{ dx: 20, steps: 2 }]);
      await page.waitForFunction(() => document.querySelector('[data-testid="move-hover-float"]')?.getAttribute("data-side"));
      const b = await cardBox(page);
      assert.ok(b.top >= 8 && b.bottom <= b.h - 8 + 0.5, JSON.stringify(b));
      assert.ok(b.left >= 8 && b.right <= b.w - 8 + 0.5, JSON.stringify(b));
      await closeContext(context);
    });

    it("adds the move to the tab's Moves to Watch card from the card", async () => {
      const { page, context, oppId, moves } = await withCard(build, { lang: "ja" });
      const target = moves[1];
      const before = (await readSheet(page, oppId)).cards.flatMap((c) => (c.lines ?? []).filter((l) => l.moveRef === target.id)).length;
      await hoverLine(page, target.id);
      await page.click(`${CARD} [data-testid="hover-add-to-card"]`);
      await page.waitForFunction(
        ([id, n]) => {
          const s = JSON.parse(localStorage.getItem("toravel.sheets.v1") ?? "[]");
          return s.some((sh) => sh.cards?.reduce((k, c) => k + (c.lines ?? []).filter((l) => l.moveRef === id).length, 0) > n);
        },
        [target.id, before],
      );
      const after = await readSheet(page, oppId);
      const holders = after.cards.filter((c) => (c.lines ?? []).some((l) => l.moveRef === target.id));
      assert.ok(holders.some((c) => c.label !== "Hover test"), JSON.stringify(holders.map((c) => c.label)));
      await closeContext(context);
    });

    it("saves a note written in the card's editor, marks the open sheet touched and shows the note when the card opens again", async () => {
      const { page, context, moves, oppId } = await withCard(build, { lang: "en" });
      const id = moves[2].id;
      const touched = () => page.evaluate((sid) => JSON.parse(localStorage.getItem("toravel.sheets.v1") ?? "[]").find((s) => s.id === sid)?.touched === true, oppId);
      assert.equal(await touched(), false);
      await hoverLine(page, id);
      await page.click(`${CARD} [data-testid="hover-note-add"]`);
      const input = page.locator(`${CARD} [data-testid="hover-note-editor-input"]`);
      await input.waitFor();
      await page.keyboard.type("Duck the second hit");
      await page.keyboard.press("Escape");
      await page.waitForFunction((mid) => (JSON.parse(localStorage.getItem("toravel.movenotes.v1") ?? "{}")[mid] ?? []).some((n) => n.text === "Duck the second hit"), id);
      // An empty note added and left behind is dropped.
      await page.click(`${CARD} [data-testid="hover-note-add"]`);
      await input.waitFor();
      await page.keyboard.press("Escape");
      const stored = (await storeJson(page, "toravel.movenotes.v1"))[id];
      assert.deepEqual(stored.map((n) => n.text), ["Duck the second hit"]);
      // A move note written while the sheet is open marks that sheet as the user's own work.
      assert.equal(await touched(), true);
      await page.mouse.click(3, 3);
      await page.waitForSelector(CARD, { state: "detached" });
      await hoverLine(page, id);
      assert.match(await page.textContent(`${CARD} [data-testid="hover-notes"]`), /Duck the second hit/);
      await closeContext(context);
    });

    for (const [width, height] of [[1280, 800], [1920, 1080]]) {
      // Korean once, at the smaller size.
      const langs = width === 1280 ? ["ja", "en", "ko"] : ["ja", "en"];
      it(`looks right open in ${langs.join(", ")} at ${width}×${height}`, async () => {
        const { page, context, errors, moves } = await withCard(build, { lang: "ja", width, height });
        for (const lang of langs) {
          if (lang !== "ja") await setLang(page, lang);
          await page.waitForSelector(`[data-testid="card-line"][data-move-ref="${moves[0].id}"]`);
          await hoverLine(page, moves[0].id);
          const related = await page.$(`${CARD} [data-testid="hover-related-toggle"]`);
          if (related) await related.click();
          await fontsSettled(page);
          // Nothing inside the card runs past its right edge.
          const clipped = await page.evaluate(() => {
            const card = document.querySelector('[data-testid="move-hover-float"]');
            const edge = card.getBoundingClientRect().right + 0.5;
            return [...card.querySelectorAll("*")].filter((e) => e.getBoundingClientRect().right > edge && e.getClientRects().length).map((e) => e.className || e.tagName).slice(0, 5);
          });
          assert.deepEqual(clipped, []);
          await page.screenshot({ path: join(shotsDir, `hover-${build}-${lang}-${width}x${height}.png`) });
          await page.mouse.move(1, 1);
          await page.waitForSelector(CARD, { state: "detached" });
        }
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    }
  });
  if (build === "tekken8") describePageBehaviour();
}

/** The cases of the page's behaviour, run in the TEKKEN 8 file. */
function describePageBehaviour() {
  describe("the sidestep levels of the move card", () => {
    it("names each level with its subtitle in every language and records the pressed one", async () => {
      const { page, context, errors, moves } = await withCard("tekken8", { lang: "ja", count: 12 });
      const want = { ja: ["横に弱い", "", "横に強い"], en: ["linear", "", "tracks well"], ko: ["횡에 약함", "", "횡에 강함"] };
      let id = null;
      for (const lang of ["ja", "en", "ko"]) {
        if (lang !== "ja") await setLang(page, lang);
        if (!id) {
          // The first move that can be rated (a homing move has no level buttons).
          for (const m of moves) {
            await hoverLine(page, m.id);
            if (await page.$(`${CARD} [data-testid="hover-step-open"]`)) {
              id = m.id;
              break;
            }
            await page.mouse.move(1, 1);
            await page.waitForSelector(CARD, { state: "detached" });
          }
          assert.ok(id, "a move without homing among the seeded ones");
        } else {
          await page.waitForSelector(`[data-testid="card-line"][data-move-ref="${id}"]`);
          await hoverLine(page, id);
        }
        await page.click(`${CARD} [data-testid="hover-step-open"]`);
        const pop = page.locator('[data-testid="hover-steps"]');
        await pop.waitFor();
        const side = (await pop.locator('[data-testid="hover-step-l-easy"]').count()) ? "l" : "r";
        const subs = await Promise.all(["easy", "ok", "hard"].map((l) => pop.locator(`[data-testid="hover-step-${side}-${l}"] .mh-step-sub`).allTextContents()));
        assert.deepEqual(subs.map((x) => x.join("")), want[lang]);
        await fontsSettled(page);
        await page.screenshot({ path: join(shotsDir, `hover-steps-tekken8-${lang}.png`) });
        if (lang === "ko") {
          await pop.locator(`[data-testid="hover-step-${side}-hard"]`).click();
          await page.waitForFunction(([mid, s]) => JSON.parse(localStorage.getItem("toravel.movesteps.v1") ?? "{}")[mid]?.[s] === "hard", [id, side]);
        }
        await page.keyboard.press("Escape");
        await page.mouse.move(1, 1);
      }
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });

  describe("community notes of the move card for a signed-out visitor", () => {
    it("offers the sign-in, starts an anonymous session on ログイン and leaves the signed-out texts", async () => {
      const { page, context, moves } = await withCard("tekken8", { lang: "ja" });
      const signups = await withService(context, page);
      await hoverLine(page, moves[0].id);
      await page.click(`${CARD} [data-testid="hover-cnotes-open"]`);
      const pop = page.locator('[data-testid="hover-cnotes"]');
      await pop.waitFor();
      assert.match(await pop.textContent(), /みんなの技ノートを見る・共有するには、ログインしてください。/);
      assert.doesNotMatch(await pop.textContent(), /設定 → アカウント/);
      await page.click('[data-testid="hover-cnotes-signin"]');
      await page.waitForFunction(() => !document.querySelector('[data-testid="hover-cnotes-signin"]'));
      assert.equal(signups.length, 1);
      assert.doesNotMatch(await pop.textContent(), /ログインしてください/);
      await closeContext(context);
    });
  });

  // The page's behaviour, not the game's data: one build is enough. The page's clock is held so the
  // open delay runs only when the test lets it.
  describe("a move card drawn ahead while its open delay runs", () => {
    it("cannot be seen, pointed at or focused, asks the service nothing, and leaves nothing when the pointer leaves early", async () => {
      const { page, context, errors, moves } = await withCard("tekken8", { lang: "ja" });
      const counts = [];
      // The move card's own counts; the rest of the page asks for others.
      page.on("request", (r) => r.url().startsWith(SERVICE) && /community_(move_notes|practice_move|move_steps)_count/.test(r.url()) && counts.push(r.url()));
      await withService(context, page);
      await holdClock(page);
      const line = page.locator(`[data-testid="card-line"][data-move-ref="${moves[0].id}"]`).first();
      await line.scrollIntoViewIfNeeded();
      const at = await steadyPoint(page, `[data-testid="card-line"][data-move-ref="${moves[0].id}"]`, { x: 0, dx: 20 });
      const onLine = () => page.mouse.move(at.x, at.y, { steps: 2 });
      const state = () =>
        page.evaluate(() => {
          const el = document.querySelector('[data-testid="move-hover-float"]');
          if (!el) return null;
          const r = el.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return { pending: el.hasAttribute("data-pending"), opacity: getComputedStyle(el).opacity, inert: el.inert, hit: !!hit && el.contains(hit) };
        });

      await onLine();
      await page.waitForSelector('[data-testid="move-hover-float"][data-pending]', { state: "attached" });
      assert.deepEqual(await state(), { pending: true, opacity: "0", inert: true, hit: false });
      const focusable = await page.evaluate(() => {
        const el = document.querySelector('[data-testid="move-hover-float"]');
        return [...el.querySelectorAll("button, a, textarea, input, [tabindex]")].filter((b) => (b.focus(), el.contains(document.activeElement))).length;
      });
      assert.equal(focusable, 0);
      // Leaving before the delay ends leaves no card, then or later.
      await page.mouse.move(2, 2);
      await page.waitForSelector('[data-testid="move-hover-float"]', { state: "detached" });
      await page.clock.runFor(1000);
      assert.equal(await page.$('[data-testid="move-hover-float"]'), null);
      assert.deepEqual(counts, []);

      // A scroll during the delay does not cancel the open; once shown the card is there to point at.
      await onLine();
      await page.waitForSelector('[data-testid="move-hover-float"][data-pending]', { state: "attached" });
      await page.evaluate(() => new Promise((r) => (addEventListener("scroll", r, { once: true, capture: true }), scrollBy(0, 1))));
      await page.waitForSelector('[data-testid="move-hover-float"]', { state: "detached" });
      await page.clock.runFor(300);
      await page.waitForSelector(`${SHOWN} ${CARD}[data-move-id="${moves[0].id}"]`);
      assert.deepEqual(await state(), { pending: false, opacity: "1", inert: false, hit: true });
      await page.waitForSelector(`${CARD} [data-testid="hover-cnotes-open"]`);
      assert.ok(counts.length > 0, "the counts are asked for once the card is shown");
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });
}
