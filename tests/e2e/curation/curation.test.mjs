// The development-only curation pages: every route of the group is the not-found page in both
// release exports; in the development export (out-dev/, built as a development run serves the
// pages) each page renders, and the writing pages send their decisions to the shell and show what
// came back.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, startHarness } from "../harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shots = process.env.TORAVEL_TEST_OUTPUT ? join(process.env.TORAVEL_TEST_OUTPUT, "curation") : join(root, "build", "test-output", "curation");
const groupDir = join(root, "app", "(dev)");
// Every route of the group, read from the folder, so a new page is covered as soon as it exists.
const routes = readdirSync(groupDir)
  .filter((d) => statSync(join(groupDir, d)).isDirectory())
  .sort()
  .map((d) => `/${d}`);

const japanese = {
  fn: () => {
    if (sessionStorage.getItem("__seeded")) return;
    sessionStorage.setItem("__seeded", "1");
    localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: "ja", currentGameId: "tekken8", residencyIntroSeenV1: true }));
  },
};

let h;
let dev;
before(async () => {
  h = await startHarness();
  dev = await h.dev();
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

/** Waits until the page has left its loading line: its table, its error line or its notice is there. */
async function settled(page, testId) {
  await page.waitForSelector(`[data-testid="${testId}"]`);
  await page.waitForFunction(() => !document.querySelector('[data-testid="curation-loading"]'));
}

describe("the curation route group", () => {
  it("has the pages of the group", () => {
    for (const r of ["/dups", "/submoves", "/hitstate-audit", "/overrideaudit", "/tessun-audit", "/noteaudit", "/tagaudit"]) {
      assert.ok(routes.includes(r), r);
    }
  });

  for (const build of ["tekken8", "sf6"]) {
    it(`answers every route with the not-found page in the ${build} release export`, async () => {
      const { page, context, origin, errors } = await h.newPage({ build, init: japanese });
      for (const r of routes) {
        const res = await page.goto(origin + r);
        assert.equal(res.status(), 404, r);
        await page.waitForSelector('[data-testid="not-found"]');
        assert.equal(await page.title(), "404: This page could not be found.", r);
        assert.equal(await page.locator(".trvl-curation").count(), 0, r);
      }
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  }

  it("renders each page in a development run, in Japanese, with its back link home", async () => {
    const { page, context, errors } = await h.newPage({ origin: dev, init: japanese, width: 1400, height: 900 });
    for (const r of routes) {
      await page.goto(dev + r);
      const testId = await page.waitForSelector("main.trvl-curation").then((el) => el.getAttribute("data-testid"));
      await settled(page, testId);
      assert.equal(await page.locator('[data-testid="not-found"]').count(), 0, r);
      if (r === "/scanlab") {
        // Outside the desktop shell the scan lab is its heading and notice alone (tests/e2e/scan/scanLab.test.mjs).
        assert.equal(await page.locator('[data-testid="scanlab-web-only"]').count(), 1, r);
        continue;
      }
      assert.equal(await page.locator(".trvl-curation-back").innerText(), r === "/stance-audit" ? "← ホーム" : "← 戻る", r);
      assert.equal(await page.locator(".trvl-curation-back").getAttribute("href"), "/", r);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(shots, `curation${r.replace(/\//g, "-")}-ja.png`) });
    }
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("shows only the way back and the notice on /cliplinks", async () => {
    const { page, context } = await h.newPage({ origin: dev, init: japanese });
    await page.goto(dev + "/cliplinks");
    await page.waitForSelector('[data-testid="cliplinks"]');
    const shown = await page.$$eval('[data-testid="cliplinks"] > *', (els) => els.map((e) => [e.tagName, e.textContent]));
    assert.deepEqual(shown, [["A", "← 戻る"], ["P", "この監査ページは開発ビルド専用です。"]]);
    await closeContext(context);
  });

  it("shows the error line for a file the development tree lacks, with the regeneration hint where there is one", async () => {
    const { page, context } = await h.newPage({ origin: dev, init: japanese });
    const cases = [
      ["/tessun-audit", /^読み込みエラー: move-detail-tessun\.json を読み込めません/],
      ["/transitions-audit", /^読み込みエラー: transitions-audit\.json .*（build_candidates\.py を実行して transitions-audit\.json を生成）$/],
    ];
    for (const [route, line] of cases) {
      await page.goto(dev + route);
      await page.waitForSelector('[data-testid="curation-error"]');
      assert.match(await page.locator('[data-testid="curation-error"]').innerText(), line, route);
    }
    await closeContext(context);
  });
});

// A small roster whose one character file holds a pair of rows with one id.
const fixtureRoster = {
  characters: [{ id: "alisa", displayName: "Alisa", wavuName: "Alisa", aliases: [], moves: 3, nameJa: "アリサ" }],
};
const row = (over) => ({
  id: "Alisa-1", num: 1, cmd: "1", name: "Jab", lvl: "h", dmg: "5", su: "i10", suF: 10, blk: "+1", blkF: 1, hit: "+8", ch: "",
  rec: "", tags: {}, notes: "", video: "", ...over,
});
const fixtureMoves = {
  moves: [
    row({}),
    row({ num: 2, cmd: "1", su: "i12", notes: "* Older row" }),
    row({ id: "Alisa-df+2", num: 3, cmd: "df+2", name: "Launcher", hit: "+46a", tags: { spk: "" } }),
  ],
};

async function withFixture(page) {
  await page.route("**/framedata/t8/**", (route) => {
    const file = new URL(route.request().url()).pathname.split("/").pop();
    const body = file === "index.json" ? fixtureRoster : file === "alisa.json" ? fixtureMoves : null;
    if (body === null) return route.fulfill({ status: 404, body: "" });
    return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(body) });
  });
}

describe("the writing pages", () => {
  it("/dups sends the drop of one row of a pair and shows the answer, or the shell's refusal", async () => {
    const { page, context } = await h.newPage({ origin: dev, init: japanese, shell: { replies: {} } });
    await withFixture(page);
    await page.goto(dev + "/dups");
    await settled(page, "curation-dups");
    assert.equal(await page.locator('[data-testid="dups-counts"]').innerText(), "衝突 1 組 / 2 行 / 1 キャラ");
    const toggles = page.locator('[data-testid="dups-toggle"]');
    await toggles.nth(1).click();
    await page.waitForSelector('[data-testid="curation-msg"]');
    assert.equal(await page.locator('[data-testid="curation-msg"]').innerText(), "✓ 不採用: Alisa-1#2");
    const calls = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "save_dup_resolved"));
    assert.deepEqual(calls, [{ cmd: "save_dup_resolved", args: { wavuId: "Alisa-1", num: 2, dropped: true, reason: "dup" } }]);
    assert.equal(await toggles.nth(1).innerText(), "不採用→戻す");
    // With one row dropped the pair is resolved: the unresolved view is empty.
    await page.locator('[data-testid="dups-open"]').check();
    assert.equal(await page.locator('[data-testid="dups-row"]').count(), 0);
    await page.locator('[data-testid="dups-open"]').uncheck();

    await page.evaluate(() => window.__fakeShell.setReply("save_dup_resolved", { reject: "CSV error: row 3 has 1 fields, the header 2" }));
    await toggles.nth(1).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="curation-msg"]')?.textContent?.startsWith("⚠"));
    assert.equal(await page.locator('[data-testid="curation-msg"]').innerText(), "⚠ 保存エラー: CSV error: row 3 has 1 fields, the header 2");
    assert.equal(await toggles.nth(1).innerText(), "不採用→戻す", "a failed write leaves the row as it was");
    await closeContext(context);
  });

  it("/dups outside the desktop shell only warns", async () => {
    const { page, context } = await h.newPage({ origin: dev, init: japanese });
    await withFixture(page);
    await page.goto(dev + "/dups");
    await settled(page, "curation-dups");
    await page.locator('[data-testid="dups-toggle"]').first().click();
    assert.match(await page.locator('[data-testid="curation-msg"]').innerText(), /^⚠ 保存はデスクトップアプリの開発実行/);
    assert.equal(await page.locator('[data-testid="dups-toggle"]').first().innerText(), "不採用にする");
    await closeContext(context);
  });

  it("/hitstate-audit lists the airborne hit to audit and saves a state for it", async () => {
    const { page, context } = await h.newPage({ origin: dev, init: japanese, shell: { replies: {} } });
    await withFixture(page);
    await page.goto(dev + "/hitstate-audit");
    await settled(page, "curation-hitstate");
    // The store adds every character's generic low parry (+51a); both are named airborne hits of +15 or more.
    const rows = page.locator('[data-testid="hitstate-row"]');
    assert.equal(await rows.count(), 2);
    assert.match(await rows.nth(0).innerText(), /\+51a/, "ordered by hit advantage, highest first");
    const launcher = rows.filter({ hasText: "Launcher" });
    assert.equal(await launcher.locator('[data-testid="hitstate-estimate"]').innerText(), "Spike＝ダウン寄り（70%）");
    await launcher.getByRole("button", { name: "浮き", exact: true }).click();
    await page.waitForSelector('[data-testid="curation-msg"]');
    assert.equal(await page.locator('[data-testid="curation-msg"]').innerText(), "✓ Alisa-df+2 → 浮き");
    const calls = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "save_hit_state"));
    assert.deepEqual(calls, [{ cmd: "save_hit_state", args: { wavuId: "Alisa-df+2", state: "浮き", note: "" } }]);
    // Audited now: it leaves the to-audit tab and shows in the audited one.
    assert.equal(await rows.filter({ hasText: "Launcher" }).count(), 0);
    await page.locator('[data-testid="hitstate-tab-audited"]').click();
    assert.equal(await page.locator('[data-testid="hitstate-estimate"]').innerText(), "浮き（手動）");
    await closeContext(context);
  });
});

describe("/remarks-audit", () => {
  it("fetches the ambiguous collisions only when their view is first chosen and marks the longest text adopted", async () => {
    const { page, context } = await h.newPage({ origin: dev, init: japanese });
    const fetched = [];
    const audit = {
      meta: { tally: { 完全: 1, なし: 1 }, total: 2, unmatched: 2 },
      chars: [{ id: "alisa", rows: [["公式名", "サイト名", "完全", "備考", "公式備考", "Alisa-1"]], unmatched: ["ジャブを使った連係", "固有の説明"] }],
    };
    const ambiguous = { meta: { total: 1, divergent: 0, benign: 1 }, chars: [{ id: "alisa", rows: [{ wid: "Alisa-1", klass: "詳細違い", texts: ["短い", "いちばん長い本文"] }] }] };
    await page.route("**/framedata/t8/remarks-*.json", (route) => {
      const file = new URL(route.request().url()).pathname.split("/").pop();
      fetched.push(file);
      const body = file === "remarks-audit.json" ? audit : file === "remarks-ambiguous.json" ? ambiguous : null;
      return body ? route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(body) }) : route.fulfill({ status: 404, body: "" });
    });
    await page.goto(dev + "/remarks-audit");
    await settled(page, "curation-remarks");
    assert.match(await page.locator(".trvl-curation-counts").first().innerText(), /^備考 2件　何らか一致 1（50%）/);
    await page.getByRole("button", { name: /^公式のみ/ }).click();
    assert.match(await page.locator("main").innerText(), /計 2件／実質 1件/);
    assert.deepEqual(fetched, ["remarks-audit.json"]);
    await page.getByRole("button", { name: /^曖昧衝突/ }).click();
    await page.waitForSelector("text=いちばん長い本文");
    assert.deepEqual(fetched, ["remarks-audit.json", "remarks-ambiguous.json"]);
    assert.match(await page.locator("tr", { hasText: "いちばん長い本文" }).innerText(), /採用いちばん長い本文/);
    await closeContext(context);
  });
});

describe("/character-review", () => {
  it("wraps from the first character back to the last, and keeps an added candidate and its decision over a reload", async () => {
    const { page, context, errors } = await h.newPage({ origin: dev, init: japanese, width: 1280, height: 800 });
    await page.goto(dev + "/character-review");
    await page.waitForSelector('[data-testid="curation-character-review"]');
    assert.equal(await page.getByTestId("review-name").innerText(), "ALISA");
    await page.getByRole("button", { name: "前のキャラ" }).click();
    assert.equal(await page.getByTestId("review-name").innerText(), "ZAFINA");
    assert.match(await page.getByTestId("review-progress").innerText(), /42\/42キャラ/);
    await page.getByRole("button", { name: "次のキャラ" }).click();
    assert.equal(await page.getByTestId("review-name").innerText(), "ALISA");

    // The add button waits for a text; Enter adds as the button does.
    const add = page.getByRole("button", { name: "追加", exact: true });
    assert.equal(await add.isDisabled(), true);
    await page.getByLabel("分類").selectOption("weakness");
    await page.getByTestId("review-draft").fill("  横に弱い牽制技が多い ");
    await add.click();
    await page.getByTestId("review-draft").fill("<img src=x onerror=alert(1)>");
    await page.getByTestId("review-draft").press("Enter");
    assert.equal(await page.getByTestId("review-item").count(), 2);
    await page.getByTestId("review-item").first().getByRole("button", { name: "修正" }).click();
    await page.getByLabel("修正した文").fill("横移動に弱い牽制が多い");
    assert.match(await page.getByTestId("review-totals").innerText(), /未確認 1　採用 0　修正 1　不採用 0　全部 2/);
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(shots, "curation-character-review-added-ja.png"), fullPage: true });

    await page.reload();
    await page.waitForSelector('[data-testid="review-item"]');
    const items = page.getByTestId("review-item");
    assert.equal(await items.count(), 2);
    assert.match(await items.first().innerText(), /横に弱い牽制技が多い\n監査画面で追加した候補/);
    assert.equal(await items.first().getAttribute("data-status"), "rewrite");
    assert.equal(await page.getByLabel("修正した文").inputValue(), "横移動に弱い牽制が多い");
    // An added text is drawn as text.
    assert.match(await items.nth(1).innerText(), /<img src=x onerror=alert\(1\)>/);
    assert.equal(await page.locator(".trvl-review-item img").count(), 0);
    assert.match(await page.getByTestId("review-character").locator("option").first().innerText(), /^ALISA　1\/2$/);
    assert.deepEqual(errors, []);
    await closeContext(context);
  });
});
