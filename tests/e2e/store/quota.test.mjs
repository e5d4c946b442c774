// The local store against Chromium's real local-storage quota: eviction and retry, the pressure
// signal, the failure that follows when nothing is left to evict, and a merge that does not fit.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { build } from "rolldown";
import { startHarness } from "../harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
let h;
let script;

before(async () => {
  const dir = mkdtempSync(join(tmpdir(), "toravel-store-e2e-"));
  try {
    await build({
      input: join(here, "quotaPage.ts"),
      platform: "browser",
      logLevel: "warn",
      output: { dir, format: "iife", entryFileNames: "page.js" },
    });
    script = readFileSync(join(dir, "page.js"), "utf8");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

async function storePage() {
  const { page, origin, errors } = await h.newPage();
  // A bare page of the pages' own origin, so the real local storage and nothing else is in play.
  await page.route(origin + "/store-quota.html", (route) =>
    route.fulfill({ contentType: "text/html; charset=utf-8", body: "<!doctype html><title>store</title>" }),
  );
  await page.goto(origin + "/store-quota.html");
  await page.addScriptTag({ content: script });
  return { page, errors };
}

/** Fills local storage with one key until the browser refuses; answers the units stored. */
const FILL = `(key) => {
  localStorage.removeItem(key);
  let lo = 0, hi = 12 * 1024 * 1024;
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    try { localStorage.setItem(key, "f".repeat(mid)); lo = mid; } catch { hi = mid - 1; }
  }
  localStorage.setItem(key, "f".repeat(lo));
  return lo;
}`;

describe("local store in Chromium", () => {
  it("evicts the caches when a write hits the real quota, retries, and raises the pressure signal", async () => {
    const { page, errors } = await storePage();
    const out = await page.evaluate(async (fill) => {
      const { store, EVICTABLE_KEYS, pressureEvents } = window.__store;
      const fillTo = eval(fill);
      localStorage.clear();
      const budget = store.storageBudget();
      // Caches first, then a filler up to the limit, so the next real write cannot fit.
      for (const k of EVICTABLE_KEYS) localStorage.setItem(k, "c".repeat(40_000));
      const filler = fillTo("toravel.filler.v1");
      store.recomputeStoragePressure();
      const before = { pressure: store.storagePressure(), events: pressureEvents.length };
      store.saveMatchLog({ id: "mlog-quota", createdAt: store.nowStamp(), memo: "m".repeat(100_000) });
      const evicted = EVICTABLE_KEYS.filter((k) => localStorage.getItem(k) === null).length;
      return {
        budget,
        hints: "userAgentData" in navigator,
        filler,
        before,
        evicted,
        saved: store.listMatchLogs().map((r) => r.id),
        fillerKept: localStorage.getItem("toravel.filler.v1")?.length,
        pressure: store.storagePressure(),
        events: pressureEvents.length,
        use: store.storageUse(),
      };
    }, FILL);
    assert.equal(out.hints, true);
    assert.equal(out.budget, 5_242_880);
    assert.ok(out.filler > 4_000_000, `Chromium stored only ${out.filler} units`);
    assert.equal(out.evicted, 5);
    assert.deepEqual(out.saved, ["mlog-quota"]);
    assert.equal(out.fillerKept, out.filler);
    assert.equal(out.pressure, true, `use ${out.use} of ${out.budget}`);
    assert.equal(out.events - out.before.events, out.before.pressure ? 0 : 1);
    assert.deepEqual(errors, []);
  });

  it("throws the second quota failure and loses no existing record", async () => {
    const { page } = await storePage();
    const out = await page.evaluate((fill) => {
      const { store } = window.__store;
      const fillTo = eval(fill);
      localStorage.clear();
      store.saveMatchLog({ id: "mlog-keep", createdAt: store.nowStamp() });
      fillTo("toravel.filler.v1");
      const dump = JSON.stringify(Object.fromEntries(Object.keys(localStorage).sort().map((k) => [k, localStorage.getItem(k)])));
      let error = null;
      try {
        store.saveMatchLog({ id: "mlog-new", createdAt: store.nowStamp(), memo: "m".repeat(50_000) });
      } catch (e) {
        error = { name: e.name, quota: store.isQuotaError(e) };
      }
      const after = JSON.stringify(Object.fromEntries(Object.keys(localStorage).sort().map((k) => [k, localStorage.getItem(k)])));
      return { error, same: dump === after, logs: store.listMatchLogs().map((r) => r.id), pressure: store.storagePressure() };
    }, FILL);
    assert.equal(out.error?.quota, true);
    assert.equal(out.same, true);
    assert.deepEqual(out.logs, ["mlog-keep"]);
    assert.equal(out.pressure, true);
  });

  it("leaves local storage as it was when a merge does not fit, and merges once there is room", async () => {
    const { page } = await storePage();
    const out = await page.evaluate((fill) => {
      const { store, snapshot, K } = window.__store;
      const fillTo = eval(fill);
      localStorage.clear();
      store.writeJson(K.sheets, [{ id: "sheet-1", gameId: "tekken8", characterId: "c", touched: true, cards: [] }]);
      store.writeJson(K.games, [{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]);
      localStorage.setItem(K.events, "e".repeat(30_000));
      const room = fillTo("toravel.filler.v1");
      localStorage.setItem("toravel.filler.v1", "f".repeat(room - 200_000));
      const doc = {
        app: "toravel",
        sheets: [{ id: "sheet-2", gameId: "tekken8", characterId: "d", touched: true, cards: [] }],
        games: [],
        characters: [{ id: "d", gameId: "tekken8", name: "D", nameEn: "D" }],
        combos: [{ id: "combo-1", charId: "d", updatedAt: store.nowStamp() }],
        matchLogs: Array.from({ length: 400 }, (_, i) => ({ id: "mlog-" + i, createdAt: store.nowStamp(), memo: "x".repeat(1000) })),
      };
      const dumpOf = () => JSON.stringify(Object.fromEntries(Object.keys(localStorage).sort().map((k) => [k, localStorage.getItem(k)])));
      const before = dumpOf();
      let failed = null;
      try {
        snapshot.mergeSnapshot(doc);
      } catch (e) {
        failed = e.name;
      }
      const same = dumpOf() === before;
      localStorage.removeItem("toravel.filler.v1");
      snapshot.mergeSnapshot(doc);
      return {
        failed,
        same,
        sheets: store.readList(K.sheets).map((s) => s.id),
        logs: store.listMatchLogs().length,
      };
    }, FILL);
    assert.equal(out.failed, "QuotaExceededError");
    assert.equal(out.same, true);
    assert.deepEqual(out.sheets, ["sheet-2", "sheet-1"]);
    assert.equal(out.logs, 400);
  });
});
