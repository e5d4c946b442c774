// The /recap page in Chromium: saving through the shell's command with the file names of the month,
// and the page's month rules, in both builds. Screenshots go to build/test-output/recap/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { closeContext } from "../harness.mjs";
import { imagesReady, open, pngSize, sf6, shots, tk8, useRecapSites } from "./recap.mjs";

useRecapSites(["tekken8", "sf6"]);

test("choosing what to post keeps one image checked and dims the other; saving twice gives two file names", async () => {
  const saved = [];
  const { page, context } = await open(tk8, "/recap/?month=2025-05&from=notice", { shell: { replies: {} } });
  await imagesReady(page);
  // The shell answers with the file name the command chose; the page says so.
  await page.evaluate(() => window.__fakeShell.setReply("save_image_to_downloads", { value: "TORAVEL-2025-05-recap.png" }));
  await page.locator('[data-testid="recap-save"]').click();
  await page.getByText("ダウンロードに保存しました（TORAVEL-2025-05-recap.png）").waitFor();
  await page.evaluate(() => window.__fakeShell.setReply("save_image_to_downloads", { value: "TORAVEL-2025-05-recap-2.png" }));
  await page.locator('[data-testid="recap-save"]').click();
  await page.getByText("ダウンロードに保存しました（TORAVEL-2025-05-recap-2.png）").waitFor();

  await page.locator('[data-testid="recap-pick-online"]').uncheck();
  assert.equal(await page.locator('[data-testid="recap-page"]').getAttribute("data-kind"), "activity");
  assert.match(await page.locator('[data-testid="recap-figure-online"]').getAttribute("class"), /rc-dim/);
  // The last checked box stays checked.
  await page.locator('[data-testid="recap-pick-activity"]').click();
  assert.equal(await page.locator('[data-testid="recap-pick-activity"]').isChecked(), true);
  await page.evaluate(() => window.__fakeShell.setReply("save_image_to_downloads", { reject: "PNG ではありません" }));
  await page.locator('[data-testid="recap-save"]').click();
  await page.getByText("⚠ 画像を保存できませんでした").waitFor();

  // The bytes come over as base64: megabytes of numbers one by one take minutes on a busy machine.
  for (const c of await page.evaluate(() =>
    window.__fakeShell.calls
      .filter((c) => c.cmd === "save_image_to_downloads")
      .map(({ args }) => {
        let bin = "";
        for (let i = 0; i < args.bytes.length; i += 0x8000) bin += String.fromCharCode(...args.bytes.slice(i, i + 0x8000));
        return { name: args.name, bytes: btoa(bin) };
      }),
  ))
    saved.push({ name: c.name, bytes: [...Buffer.from(c.bytes, "base64")] });
  assert.deepEqual(saved.map((a) => a.name), ["TORAVEL-2025-05-recap", "TORAVEL-2025-05-recap", "TORAVEL-2025-05-activity"]);
  for (const a of saved) assert.deepEqual(a.bytes.slice(0, 8), [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  // The combined image is the activity image above the online one.
  const combined = Buffer.from(saved[0].bytes);
  assert.deepEqual(pngSize(combined), [2400, 2520]);
  writeFileSync(join(shots, "recap-combined-tekken8-ja.png"), combined);
  await closeContext(context);
});

test("the month rules: a future or invalid month shows the previous one, an empty month says so", async () => {
  const now = new Date();
  const prev = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  const prevKey = `${prev.getFullYear()}-${String(prev.getMonth() + 1).padStart(2, "0")}`;
  const next = new Date(now.getFullYear(), now.getMonth() + 1, 1);
  const nextKey = `${next.getFullYear()}-${String(next.getMonth() + 1).padStart(2, "0")}`;
  for (const [param, want] of [
    [nextKey, prevKey],
    ["2024-13", prevKey],
    ["", prevKey],
  ]) {
    const { page, context } = await open(tk8, "/recap/?month=" + param, { seeded: false });
    await page.locator('[data-testid="recap-empty"]').waitFor();
    assert.equal(await page.locator('[data-testid="recap-page"]').getAttribute("data-month"), want, param);
    assert.equal(await page.locator('[data-testid="recap-empty"]').textContent(), "この月の記録がまだありません");
    if (param === "") await page.screenshot({ path: join(shots, "recap-empty-tekken8-ja.png") });
    await closeContext(context);
  }
});

test("a month of online matches without tracked play time gets its recap notice, with the record", async () => {
  const now = new Date();
  const mid = (d, h) => new Date(now.getFullYear(), now.getMonth() - 1, d, h).toISOString();
  const prev = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  const prevKey = `${prev.getFullYear()}-${String(prev.getMonth() + 1).padStart(2, "0")}`;
  const match = (id, result, createdAt) => ({ id, gameId: "tekken8", source: "auto", onlineMode: "ranked", yourCharId: "c-jin", oppCharId: "c-kaz", result, games: [result], createdAt });
  const records = [match("a", "win", mid(10, 20)), match("b", "win", mid(12, 21)), match("c", "loss", mid(14, 22))];
  const { page, context, errors } = await open(tk8, "/recap/?month=" + prevKey, {
    seeded: false,
    store: { "toravel.matchlogs.v1": JSON.stringify(records) },
  });
  await page.locator('[data-testid="bell-count"]').waitFor();
  await page.locator('[data-testid="tool-bell"]').click();
  const notice = page.locator(`[data-notice-id="recap-${prevKey}"]`);
  await notice.waitFor();
  assert.equal(await notice.locator('[data-testid="recap-notice-online"]').textContent(), "オンラインマッチ 2勝1敗");
  assert.equal(await notice.locator('[data-testid="recap-notice-activity"]').count(), 0);
  assert.deepEqual(errors, []);
  await closeContext(context);
});

test("the Street Fighter 6 build has no recap and sends the route home", async () => {
  const { page, context } = await open(sf6, "/recap/?month=2025-05");
  await page.waitForURL((u) => u.pathname === "/");
  assert.equal(await page.locator('[data-testid="recap-page"]').count(), 0);
  await page.screenshot({ path: join(shots, "recap-sf6-ja.png") });
  await closeContext(context);
});
