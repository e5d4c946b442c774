// The quick check, My Focus with its dock, the matchup notes and the player notes of the sheet page,
// in both builds on a small seeded store, with screenshots of the bands in Japanese and English (and Korean).
// The suite of one build: focus-tekken8.test.mjs and focus-sf6.test.mjs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, holdClock, htmlDragTo, startHarness } from "../harness.mjs";
import { mouseDrag, movesOf, realFrames, useSf6Fixture } from "./seed.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shots = process.env.TORAVEL_TEST_OUTPUT ? join(process.env.TORAVEL_TEST_OUTPUT, "sheetfocus") : join(root, "build", "test-output", "sheetfocus");

let h;

// Moves of the shipped TEKKEN 8 lists; in Street Fighter 6 of the synthetic
// fixture. The last opponent move is on no card.
const GAME = {
  tekken8: { you: "Jin", opp: "Kazuya", moves: [["Jin-1", "1", "Jab"], ["Jin-1,2", "1,2", "Left Right Combo"], ["Jin-b+4", "b+4", "Left Knee"]], oppMoves: [["Kazuya-1,2", "1,2", "Jab Straight"], ["Kazuya-f,n,d,df+2", "f,n,d,df+2", "Dragon Uppercut"], ["Kazuya-d+3", "d+3", "Demon Paw"], ["Kazuya-b+4", "b+4", "Roundhouse"], ["Kazuya-df+1", "df+1", "Entrails Smash"]] },
  sf6: { you: "Ryu", opp: "Ken", moves: [["Ryu-5LP", "5LP", "Standing Light Punch"], ["Ryu-2MK", "2MK", "Crouching Medium Kick"], ["Ryu-236P", "236P", "Hadoken"]], oppMoves: [["Ken-5LP", "5LP", "Standing Light Punch"], ["Ken-623P", "623P", "Shoryuken"], ["Ken-2MK", "2MK", "Crouching Medium Kick"], ["Ken-214K", "214K", "Tatsu (Charged)"], ["Ken-6HP", "6HP", "Armor Punch"]] },
};
const T0 = "2026-12-01T10:00:00.000Z";
const line = (card, i, [moveRef, cmd, text], over = {}) => ({ id: `line-${card}-${i}`, cardId: card, order: i, moveRef, cmd, text, pinned: false, ...over });

function seed(build, { lang = "ja", read = "found", settings = {} } = {}) {
  const g = GAME[build];
  const you = { id: "char-you", gameId: build, name: g.you, nameEn: g.you };
  const opp = { id: "char-opp", gameId: build, name: g.opp, nameEn: g.opp };
  const card = (id, sheetId, label, order, lines, tab = "plan") => ({ id, sheetId, label, order, tab, size: "small", isAux: false, lines, createdAt: T0 });
  const oppSheet = {
    id: "sheet-opp", gameId: build, characterId: "char-opp", createdAt: T0, updatedAt: T0, touched: true,
    cards: [
      card("card-watch", "sheet-opp", "気になる技", 0, [
        line("card-watch", 0, g.oppMoves[0], { pinned: true }),
        line("card-watch", 1, g.oppMoves[1], { pinned: true }),
        line("card-watch", 2, g.oppMoves[2]),
      ]),
      card("card-punish", "sheet-opp", "確反", 1, [line("card-punish", 0, g.oppMoves[3], { pinned: true }), line("card-punish", 1, g.oppMoves[2])]),
      card("card-moves", "sheet-opp", "上段", 2, [line("card-moves", 0, g.oppMoves[1])], "moves"),
    ],
    qcOrder: ["line-card-watch-1", "line-card-watch-0", "line-card-punish-0"],
    notes: [
      { id: "note-a", text: build === "sf6" ? "昇龍は見てからガード後に確反を入れる。画面端では無理に飛ばない。" : "最風は横移動で避けず、しゃがみを混ぜる。壁際では無理に暴れない。", order: 0, col: 0 },
      { id: "note-b", text: "Keep calm after a blocked string.", order: 1, col: 1 },
      { id: "note-old", text: "古いノート（列なし）", order: 3 },
    ],
  };
  const yourSheet = {
    id: "sheet-you", gameId: build, characterId: "char-you", createdAt: T0, updatedAt: T0, touched: true,
    cards: [card("card-plan", "sheet-you", "差し込み", 0, [line("card-plan", 0, g.moves[0], { focused: true }), line("card-plan", 1, g.moves[1], { focused: true, focusShowCmd: true }), line("card-plan", 2, g.moves[2])])],
    focusOrder: ["line-card-plan-1", "line-card-plan-0"],
    notes: [],
  };
  const focus = [
    { id: "focus-1", gameId: build, text: "ガードを固めすぎない", order: 0, createdAt: T0, updatedAt: T0 },
    { id: "focus-2", gameId: build, text: "Breathe between rounds", order: 1, createdAt: T0, updatedAt: T0 },
    { id: "focus-arch", gameId: build, text: "昔の課題", order: 2, archivedAt: "2026-11-01T00:00:00.000Z", createdAt: T0, updatedAt: T0 },
    { id: "focus-legacy", gameId: build, charId: "char-you", text: "旧スタイルのメモ", order: 0, createdAt: T0, updatedAt: T0 },
  ];
  const tid = "abcd1234efgh";
  const logs = [0, 1, 2].map((i) => ({
    id: `mlog-p${i}`, gameId: build, yourCharId: "char-you", oppCharId: "char-opp", games: i === 1 ? ["loss", "win", "loss"] : ["win", "win"],
    result: i === 1 ? "loss" : "win", source: "auto", createdAt: `2026-12-0${i + 2}T10:00:00.000Z`, oppTekkenId: tid, oppName: "박지성",
    ...(i === 2 ? { tags: [build === "sf6" ? "antiAir" : "punish"], memo: "壁の後が課題" } : {}),
  }));
  const local = {
    "toravel.games.v1": JSON.stringify([{ id: build, name: build, slug: build }]),
    "toravel.characters.v1": JSON.stringify([you, opp]),
    "toravel.sheets.v1": JSON.stringify([oppSheet, yourSheet]),
    "toravel.focus.v1": JSON.stringify(focus),
    "toravel.matchlogs.v1": JSON.stringify(logs),
    "toravel.opponents.v1": JSON.stringify({ [`tid:${tid}`]: { names: [{ name: "박지성", seen: T0, source: "ocr" }], memo: "下段が多い\n投げ抜けが上手い" } }),
    "toravel.settings.v1": JSON.stringify({ lang, currentGameId: build, residencyIntroSeenV1: true, ...settings }),
  };
  const state = read === "none" ? null : { status: "found", oppCharId: "char-opp", at: Date.now(), noteKey: `tid:${tid}`, tekkenId: tid, name: "박지성", score: read === "guess" ? 0.5 : 0.95 };
  const session = state ? { "toravel.playerReadState.v1": JSON.stringify(state) } : {};
  return { local, session, g };
}

const storeInit = (s) => ({
  fn: ({ local, session }) => {
    if (sessionStorage.getItem("__seeded")) return;
    sessionStorage.setItem("__seeded", "1");
    localStorage.clear();
    for (const [k, v] of Object.entries(local)) localStorage.setItem(k, v);
    for (const [k, v] of Object.entries(session)) sessionStorage.setItem(k, v);
  },
  arg: { local: s.local, session: s.session },
});

const SHEET = "/sheet?your=sheet-you&opp=sheet-opp&tab=opponent";

async function open(build, opts = {}) {
  const s = seed(build, opts);
  const shell = { label: build === "sf6" ? "sf6" : "main", replies: { get_scan_status: false } };
  const ctx = await h.newPage({ build, shell, width: opts.width ?? 1280, height: opts.height ?? 800, init: storeInit(s) });
  if (build === "sf6") await useSf6Fixture(ctx.context);
  await ctx.page.goto(ctx.origin + (opts.path ?? SHEET));
  if ((opts.path ?? SHEET).startsWith("/sheet")) await ctx.page.waitForSelector('[data-testid="qc-band"]');
  else await ctx.page.waitForSelector('[data-testid="focus-dock"]');
  return { ...ctx, g: s.g };
}

async function settle(page) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(120);
}
const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);
const sheetOf = async (page, id) => (await stored(page, "toravel.sheets.v1")).find((s) => s.id === id);
const chipIds = (page) => page.locator('[data-testid="qc-chip"]').evaluateAll((els) => els.map((e) => e.dataset.id));
const calls = (page, cmd) => page.evaluate((c) => window.__fakeShell.calls.filter((x) => x.cmd === c), cmd);

/**
 * Drags an opponent's move from the move search onto a target with the mouse, released a little
 * inside the target's left edge (the search panel covers the right side of the page).
 */
async function dragFromSearch(page, build, id, target, { beforeRelease } = {}) {
  const g = GAME[build];
  const move = (await movesOf(page, build, g.opp.toLowerCase())).find((m) => m.id === id);
  if (!(await page.locator('[data-testid="palette-query"]').count())) await page.keyboard.press("Control+f");
  await page.fill('[data-testid="palette-query"]', move.name);
  const row = `[data-testid="move-palette"] [data-move-id="${id}"]`;
  await page.waitForSelector(row);
  const box = await page.locator(target).first().boundingBox();
  await mouseDrag(page, row, target, { offset: { x: Math.min(0.5, 24 / box.width), y: 0.5 }, beforeRelease });
}

/** No text of the element is cut off or spills out of it. */
async function assertNoClipping(page, selector) {
  const bad = await page.locator(selector).evaluateAll((roots) => {
    const out = [];
    for (const root of roots) {
      for (const el of root.querySelectorAll("button, span, h2, h3, p, strong, b")) {
        const cs = getComputedStyle(el);
        if (cs.textOverflow === "ellipsis" || cs.webkitLineClamp !== "none" || el.closest("[style*=line-clamp]")) continue;
        if (el.scrollWidth > el.clientWidth + 1 && cs.overflow !== "visible" && el.clientWidth > 0) out.push(el.textContent.slice(0, 40));
      }
    }
    return out;
  });
  assert.deepEqual(bad, []);
}

/** The suite of one build as a test file's: each build has its own file, so the two run side by side. */
export function describeFocus(build) {
  before(async () => {
    h = await startHarness();
    mkdirSync(shots, { recursive: true });
  });
  after(async () => {
    await h?.close();
  });
  describe(`quick check, My Focus and notes in the ${build} build`, () => {
    it("keeps screenshots of the quick check and the matchup notes in Japanese and English at two sizes, and in Korean at one", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        for (const [width, height] of lang === "ko" ? [[1280, 800]] : [[1280, 800], [1920, 1080]]) {
          const { page, context, errors } = await open(build, { lang, width, height });
          await settle(page);
          assert.equal(await page.locator('[data-testid="qc-chip"]').count(), 3);
          await assertNoClipping(page, '[data-testid="qc-band"], [data-testid="notes-band"], [data-testid="focus-dock"]');
          await page.screenshot({ path: join(shots, `${build}-${lang}-${width}x${height}-sheet.png`) });
          await page.locator('[data-testid="dock-focus"]').click();
          await page.waitForSelector('[data-testid="focus-panel"]');
          await settle(page);
          await page.screenshot({ path: join(shots, `${build}-${lang}-${width}x${height}-focus.png`) });
          assert.deepEqual(errors, []);
          await closeContext(context);
        }
      }
    });

    it("pins to the quick check: reorders by dragging, unpins with ✕, jumps to the card, and keeps one pin for a dropped move", async () => {
      const { page, context, errors, g } = await open(build);
      assert.deepEqual(await chipIds(page), ["line-card-watch-1", "line-card-watch-0", "line-card-punish-0"]);
      // A chip dragged onto the first one lands before it.
      const chips = page.locator('[data-testid="qc-chip"]');
      const first = await chips.nth(0).boundingBox();
      await htmlDragTo(page, chips.nth(2), chips.nth(0), { position: { x: 4, y: first.height / 2 } });
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").qcOrder[0] === "line-card-punish-0");
      assert.deepEqual((await sheetOf(page, "sheet-opp")).qcOrder, ["line-card-punish-0", "line-card-watch-1", "line-card-watch-0"]);
      // Onto the end of the band: the empty target appends it.
      const band = await page.locator('[data-testid="qc-band"]').boundingBox();
      await htmlDragTo(page, chips.nth(0), '[data-testid="qc-band"]', { position: { x: band.width - 8, y: band.height - 6 } });
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").qcOrder.at(-1) === "line-card-punish-0");

      // ✕ on a hovered chip unpins the line.
      const chip = page.locator('[data-testid="qc-chip"][data-id="line-card-watch-0"]');
      await chip.hover();
      await chip.locator('[data-testid="qc-unpin"]').click();
      await page.waitForFunction(() => !document.querySelector('[data-qc-chip][data-id="line-card-watch-0"]'));
      const s1 = await sheetOf(page, "sheet-opp");
      const unpinned = s1.cards.flatMap((c) => c.lines).find((l) => l.id === "line-card-watch-0");
      assert.equal(unpinned?.pinned, false, JSON.stringify(s1.cards));

      // A click flashes its card.
      await page.locator('[data-testid="qc-chip"][data-id="line-card-punish-0"] [data-testid="qc-chip-open"]').click();
      await page.waitForSelector('[data-card-id="card-punish"].qc-flash');

      // The move already pinned under "確反" dropped again keeps exactly one pinned line for it.
      const [ref] = g.oppMoves[2];
      await dragFromSearch(page, build, ref, '[data-testid="qc-band"]');
      await page.waitForFunction((r) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").cards.some((c) => c.lines.some((l) => l.moveRef === r && l.pinned)), ref);
      await dragFromSearch(page, build, ref, '[data-testid="qc-band"]');
      // A move in no card joins the Moves to Watch card pinned. Its drop is handled after the one before,
      // so once it is stored the second drop of the pinned move has had its effect.
      await dragFromSearch(page, build, g.oppMoves[4][0], '[data-testid="qc-band"]');
      await page.waitForFunction((r) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").cards.find((c) => c.id === "card-watch").lines.some((l) => l.moveRef === r && l.pinned), g.oppMoves[4][0]);
      const s2 = await sheetOf(page, "sheet-opp");
      const pinnedOfMove = s2.cards.flatMap((c) => c.lines).filter((l) => l.moveRef === ref && l.pinned);
      assert.equal(pinnedOfMove.length, 1);
      assert.equal(await page.locator('[data-testid="qc-chip"]').count(), 4);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("edits matchup notes across the two columns", async () => {
      const { page, context, errors, g } = await open(build);
      const col = (c) => page.locator(`[data-testid="notes-col-${c}"] [data-testid="note-row"]`);
      // The older note without a column (order 3) shows on the right.
      assert.deepEqual(await col(0).evaluateAll((els) => els.map((e) => e.dataset.id)), ["note-a"]);
      assert.deepEqual(await col(1).evaluateAll((els) => els.map((e) => e.dataset.id)), ["note-b", "note-old"]);

      // The left column holds the longer text, yet the heights tie: a new note goes left.
      await page.locator('[data-testid="notes-add"]').click();
      const input = page.locator('[data-testid="note-text-input"]');
      await input.waitFor();
      await input.pressSequentially("Punish the low with a jab");
      await input.press("Control+Enter");
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="note-text-input"]').length === 1 && document.activeElement?.dataset.testid === "note-text-input" && document.activeElement.value === "");
      await page.keyboard.type("Sidestep right");
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").notes.some((n) => n.text === "Sidestep right"));
      let notes = (await sheetOf(page, "sheet-opp")).notes;
      const typed = notes.find((n) => n.text === "Punish the low with a jab");
      const next = notes.find((n) => n.text === "Sidestep right");
      assert.ok(typed && next, JSON.stringify(notes));
      assert.equal(next.col, typed.col);
      assert.equal(next.order, typed.order + 1);
      assert.ok(notes.every((n) => n.col === 0 || n.col === 1));
      assert.deepEqual(notes.map((n) => n.order).sort((a, b) => a - b), notes.map((_, i) => i));

      // The left note dragged by its grip onto the right column lands there.
      await htmlDragTo(page, '[data-testid="note-row"][data-id="note-a"] [data-testid="note-grip"]', '[data-testid="notes-col-1"]', { position: { x: 40, y: 2 } });
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").notes.find((n) => n.id === "note-a").col === 1);
      assert.equal((await col(1).first().getAttribute("data-id")), "note-a");

      // A move dragged over a note shows the caret marker at the end of its text; dropping it there
      // appends the name with its ref, and the marker goes.
      const target = '[data-testid="note-row"][data-id="note-b"]';
      const [ref] = g.oppMoves[2];
      const before = (await sheetOf(page, "sheet-opp")).notes.find((x) => x.id === "note-b").text;
      let marker = null;
      await dragFromSearch(page, build, ref, target + ' [data-testid="note-text-view"]', {
        beforeRelease: async () => {
          await page.waitForSelector(target + ".is-move-over");
          marker = await page.locator(target + ' [data-testid="note-text-view"]').evaluate((el) => getComputedStyle(el, "::after").width);
        },
      });
      assert.equal(marker, "2px");
      await page.waitForFunction((t) => !document.querySelector(t + ".is-move-over"), target);
      await page.waitForFunction((b) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").notes.find((x) => x.id === "note-b").text.startsWith(b + " "), before);
      const withRef = (await sheetOf(page, "sheet-opp")).notes.find((n) => n.id === "note-b");
      assert.ok(withRef.refs.some((r) => r.id === ref), JSON.stringify(withRef));

      // A note left blank goes away.
      await page.locator('[data-testid="notes-add"]').click();
      await page.locator('[data-testid="note-text-input"]').waitFor();
      await page.keyboard.press("Escape");
      await page.locator('[data-testid="note-text-input"]').waitFor({ state: "detached" });
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").notes.every((n) => String(n.text).trim() !== ""));
      notes = (await sheetOf(page, "sheet-opp")).notes;
      assert.ok(notes.every((n) => String(n.text).trim() !== ""), JSON.stringify(notes));
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("opens My Focus from the dock: common items, the archive fold, the character's targets, and no blank item left on close", async () => {
      const { page, context, errors } = await open(build);
      await page.locator('[data-testid="dock-focus"]').click();
      const panel = page.locator('[data-testid="focus-panel"]');
      await panel.waitFor();
      assert.deepEqual(await panel.locator('[data-testid="focus-item"]').evaluateAll((els) => els.map((e) => e.dataset.id)), ["focus-1", "focus-2"]);
      assert.deepEqual(await panel.locator('[data-testid="focus-target"]').evaluateAll((els) => els.map((e) => e.dataset.id)), ["line-card-plan-1", "line-card-plan-0"]);
      assert.equal(await panel.locator('[data-testid="focus-legacy"]').count(), 1);
      // Two empty items added and the panel closed leave none behind.
      await panel.locator('[data-testid="focus-add"]').click();
      await page.keyboard.press("Escape");
      await panel.waitFor({ state: "detached" });
      await page.locator('[data-testid="dock-focus"]').click();
      await panel.locator('[data-testid="focus-add"]').click();
      await panel.locator('[data-testid="focus-add"]').click();
      await panel.locator('[data-testid="focus-close"]').click();
      await panel.waitFor({ state: "detached" });
      const items = await stored(page, "toravel.focus.v1");
      assert.deepEqual(items.map((i) => i.id).sort(), ["focus-1", "focus-2", "focus-arch", "focus-legacy"]);

      // Typing into a common item saves it; the archived one comes back from the fold.
      await page.locator('[data-testid="dock-focus"]').click();
      await panel.locator('[data-testid="focus-item"][data-id="focus-2"] [data-testid="focus-text-view"]').click();
      await page.keyboard.press("End");
      await page.keyboard.type(" again");
      await panel.locator('[data-testid="focus-archived"] summary').click();
      await panel.locator('[data-testid="focus-unarchive"]').click();
      await page.waitForFunction(() => {
        const list = JSON.parse(localStorage.getItem("toravel.focus.v1"));
        return !list.find((i) => i.id === "focus-arch").archivedAt && list.find((i) => i.id === "focus-2").text.endsWith(" again");
      });
      // A target click opens its card on the own sheet.
      await panel.locator('[data-testid="focus-target"][data-id="line-card-plan-0"] [data-testid="focus-target-open"]').click();
      await page.waitForURL(/\/sheet\?id=sheet-you&tab=your&cardId=card-plan/);
      assert.equal(await panel.count(), 0);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("opens My Focus on a scan request only when it is fresh and the setting allows it", async () => {
      const req = (page) => page.evaluate(() => window.dispatchEvent(new Event("toravel:focus-auto-open")));
      let ctx = await open(build);
      await req(ctx.page);
      await ctx.page.waitForSelector('[data-testid="focus-panel"]');
      await closeContext(ctx.context);

      ctx = await open(build, { settings: { focusAutoOpenOnScan: false } });
      // The button's sweep shows for 1.4 s: the page itself notes it, a look from here could come too late.
      await ctx.page.evaluate(() => {
        window.__sweepSeen = new Promise((resolve) => {
          const look = () => document.querySelector('[data-testid="dock-focus"][data-sweep="button"]') && resolve(true);
          new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-sweep"] });
          look();
        });
      });
      await req(ctx.page);
      assert.equal(await ctx.page.evaluate(() => window.__sweepSeen), true);
      assert.equal(await ctx.page.locator('[data-testid="focus-panel"]').count(), 0);
      await closeContext(ctx.context);

      // A request made on another page is honoured by the sheet page within 8 s, but not 9 s later.
      // The clock is held across the navigation, so the request is exactly that old when the sheet
      // page reads it, however long a loaded machine takes to load the page.
      for (const [age, opens] of [[1000, true], [9000, false]]) {
        ctx = await open(build, { path: "/characters" });
        await holdClock(ctx.page);
        await ctx.page.evaluate((a) => sessionStorage.setItem("toravel.focusAutoOpen", String(Date.now() - a)), age);
        await ctx.page.goto(ctx.origin + SHEET);
        await ctx.page.waitForSelector('[data-testid="qc-band"]');
        if (opens) await ctx.page.waitForSelector('[data-testid="focus-panel"]');
        else {
          // The dock takes the request whatever its age; an opening it decided on is drawn within a frame or two.
          await ctx.page.waitForFunction(() => sessionStorage.getItem("toravel.focusAutoOpen") === null);
          await realFrames(ctx.page, 3);
        }
        assert.equal(await ctx.page.locator('[data-testid="focus-panel"]').count(), opens ? 1 : 0, `age ${age}`);
        await closeContext(ctx.context);
      }
    });

    it("sends the dock's scan commands and follows scan-status in its label", async () => {
      const { page, context, errors } = await open(build);
      assert.equal(await page.locator('[data-testid="dock-hotkey"]').innerText(), "Ctrl+Shift+K");
      await page.locator('[data-testid="dock-capture"]').click();
      assert.equal((await calls(page, "capture_now")).length, 1);
      const sw = page.locator('[data-testid="dock-autoscan"]');
      assert.equal(await sw.getAttribute("data-dot"), "disabled");
      await sw.click();
      assert.deepEqual((await calls(page, "set_auto_scan")).filter((c) => c.args.why === "toggle").map((c) => c.args), [{ enabled: true, why: "toggle" }]);
      assert.equal((await stored(page, "toravel.settings.v1")).autoScan, true);
      assert.equal(await sw.getAttribute("data-dot"), "caution");
      await page.evaluate(() => window.__toravelDispatch("scan-status", "true"));
      await page.waitForSelector('[data-testid="dock-autoscan"][data-dot="positive"]');
      assert.equal(await page.locator('[data-testid="dock-scan-sub"]').innerText(), "スキャン中");
      await page.evaluate(() => window.__toravelDispatch("scan-status", "false"));
      await page.waitForSelector('[data-testid="dock-autoscan"][data-dot="caution"]');
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("shows the opponent player with the history and notes, and a guessed one without a link", async () => {
      const { page, context, errors, g } = await open(build);
      const sec = page.locator('[data-testid="pnote-section"]');
      await sec.waitFor();
      assert.equal(await sec.locator('a[data-testid="pnote-name"]').getAttribute("href"), "/log/player?id=abcd1234efgh");
      assert.equal(await sec.locator('[data-testid="pnote-kana"]').count(), 1);
      assert.equal(await sec.locator('[data-testid="pnote-match"]').count(), 3);
      // The older single memo reads as one note per line, in the all-characters column.
      assert.deepEqual(await sec.locator('[data-testid="pnote-col-common"] [data-testid="note-row"]').count(), 2);
      // A move dropped on the all-characters column is refused; on the character column it becomes a note.
      const [ref] = g.oppMoves[1];
      await dragFromSearch(page, build, ref, '[data-testid="pnote-col-common"]');
      await dragFromSearch(page, build, ref, '[data-testid="pnote-col-char"]');
      await page.waitForFunction(() => {
        const rec = JSON.parse(localStorage.getItem("toravel.opponents.v1"))["tid:abcd1234efgh"];
        return rec.charLines && Object.values(rec.charLines).flat().length === 1;
      });
      const rec = (await stored(page, "toravel.opponents.v1"))["tid:abcd1234efgh"];
      assert.equal(rec.lines.length, 2);
      const [note] = rec.charLines[g.opp];
      assert.equal(note.text, note.refs[0]?.name);
      assert.deepEqual(note.refs.map((r) => r.id), [ref]);
      assert.match(note.id, /^pnl-/);
      assert.deepEqual(errors, []);
      await closeContext(context);

      const guess = await open(build, { read: "guess" });
      const gs = guess.page.locator('[data-testid="pnote-section"]');
      await gs.waitFor();
      assert.equal(await gs.locator('[data-testid="pnote-guess"]').count(), 1);
      assert.equal(await gs.locator("a[data-testid=pnote-name]").count(), 0);
      assert.equal(await gs.locator('[data-testid="pnote-kana"]').count(), 0);
      await closeContext(guess.context);
    });
  });
}
