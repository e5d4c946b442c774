// Residency and the display name against the scripted shell: the start-up exchange, the retry,
// the Windows start-up opinion, and the display name mirrored through the shared store.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { closeContext, holdClock, shellEvent, startHarness } from "./harness.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const settingsOf = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("toravel.settings.v1") || "{}"));
const withSettings = (s) => ({ fn: (v) => localStorage.setItem("toravel.settings.v1", JSON.stringify(v)), arg: s });

describe("residency at start", () => {
  it("keeps a user's off switch and tells the native side", async () => {
    const { page, context, origin } = await h.newPage({ shell: {}, init: withSettings({ residency: false }) });
    await page.goto(origin + "/settings");
    await page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.cmd === "set_residency"));
    const calls = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "set_residency"));
    assert.deepEqual(calls, [{ cmd: "set_residency", args: { enabled: false, lang: "ja" } }]);
    const s = await settingsOf(page);
    assert.equal(s.residency, false);
    assert.equal(s.residencyDefaultOnV1, true);
    await closeContext(context);
  });

  // A first start (residency to be switched on) while the tray is not there yet, on a virtual clock.
  async function openWithTrayMissing() {
    const opened = await h.newPage({
      shell: { replies: { set_residency: { reject: "tray unavailable" } } },
      init: withSettings({ lang: "en" }),
    });
    await holdClock(opened.page);
    await opened.page.goto(opened.origin + "/");
    await opened.page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.cmd === "set_residency"));
    return opened;
  }
  const residencyCalls = (page) => page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "set_residency").length);

  it("retries a refused switch every 5 s while the tray's own retries last (15 s), then records residency off", async () => {
    const { page, context } = await openWithTrayMissing();
    await page.clock.runFor(4900);
    assert.equal(await residencyCalls(page), 1);
    // Tries at 5, 10, 15 and 20 s: the last one after the tray's fifth retry at 15 s.
    for (let n = 2; n <= 5; n++) {
      await page.clock.runFor(n === 2 ? 200 : 5000);
      await page.waitForFunction((want) => window.__fakeShell.calls.filter((c) => c.cmd === "set_residency").length === want, n);
      if (n < 5) assert.equal((await settingsOf(page)).residency, undefined, `still undecided after try ${n - 1}`);
    }
    const calls = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "set_residency").map((c) => c.args));
    assert.deepEqual(calls, Array(5).fill({ enabled: true, lang: "en" }));
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.settings.v1")).residency === false);
    const s = await settingsOf(page);
    assert.equal(s.residencyDefaultOnApplied, false);
    await page.clock.runFor(20_000);
    assert.equal(await residencyCalls(page), 5);
    assert.equal(await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "notify_ui_ready").length), 1);
    await closeContext(context);
  });

  it("keeps residency on when the tray comes up during its own retries (here at 12 s)", async () => {
    const { page, context } = await openWithTrayMissing();
    await page.clock.runFor(12_000);
    await page.waitForFunction(() => window.__fakeShell.calls.filter((c) => c.cmd === "set_residency").length === 3);
    await page.evaluate(() => window.__fakeShell.setReply("set_residency", { value: true }));
    await page.clock.runFor(3_100);
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.settings.v1")).residency === true);
    const s = await settingsOf(page);
    assert.equal(s.residencyDefaultOnApplied, true);
    assert.equal(await residencyCalls(page), 4);
    await closeContext(context);
  });

  it("follows a Windows start-up setting the user switched off", async () => {
    const { page, context, origin } = await h.newPage({
      shell: { replies: { get_packaged_autostart_state: { value: "disabledByUser" }, set_residency: { value: false } } },
      init: {
        fn: (v) => {
          localStorage.setItem("toravel.settings.v1", JSON.stringify(v));
          window.__externalChanges = [];
          window.addEventListener("toravel-residency-external-change", (e) => window.__externalChanges.push(e.detail));
        },
        arg: { residency: true, residencyDefaultOnV1: true },
      },
    });
    await page.goto(origin + "/");
    await page.waitForFunction(() => window.__externalChanges.length > 0);
    assert.equal((await page.evaluate(() => window.__externalChanges))[0], false);
    const s = await settingsOf(page);
    assert.equal(s.residency, false);
    const first = await page.evaluate(() => window.__fakeShell.calls.find((c) => c.cmd === "set_residency").args);
    assert.deepEqual(first, { enabled: false, lang: "ja" });
    await closeContext(context);
  });
});

describe("display name", () => {
  it("adopts the other window's name and mirrors local changes", async () => {
    // The shared value carries its change stamp: this one is later than anything the page writes.
    const shared = JSON.stringify({ name: "Shared Name", at: new Date(Date.now() + 60_000).toISOString() });
    const { page, context, origin } = await h.newPage({
      shell: { replies: { shared_get: { value: shared }, shared_set: { value: true } } },
      init: withSettings({ displayName: "Local" }),
    });
    await page.goto(origin + "/settings");
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.settings.v1")).displayName === "Shared Name");
    await page.waitForFunction(() => document.querySelector('[data-testid="name-chip"]')?.textContent === "Shared Name");
    await page.evaluate(() => {
      // The other window's change carries its stamp, later than this window's adoption.
      const at = new Date(Date.now() + 60_000).toISOString();
      window.__fakeShell.setReply("shared_get", { value: JSON.stringify({ name: "From SF6", at }) });
    });
    await shellEvent(page, "shared-store", JSON.stringify("toravel.displayName"));
    await page.waitForFunction(() => document.querySelector('[data-testid="name-chip"]')?.textContent === "From SF6");
    const sets = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "shared_set"));
    assert.deepEqual(sets, [], "adopting a shared name does not echo it back");
    await closeContext(context);
  });

  it("fills an empty shared key from the local name", async () => {
    const { page, context, origin } = await h.newPage({ shell: { replies: { shared_get: { value: null } } }, init: withSettings({ displayName: "  Me  " }) });
    await page.goto(origin + "/");
    await page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.cmd === "shared_set"));
    const sets = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "shared_set").map((c) => c.args));
    assert.deepEqual(sets.map((s) => ({ key: s.key, name: JSON.parse(s.value).name })), [{ key: "toravel.displayName", name: "Me" }]);
    assert.match(JSON.parse(sets[0].value).at, /^\d{4}-\d\d-\d\dT/);
    await closeContext(context);
  });

  it("shows a name holding markup as plain text", async () => {
    const evil = '<img src=x onerror="window.__owned=1">';
    const { page, context, origin } = await h.newPage({ init: withSettings({ displayName: evil }) });
    await page.goto(origin + "/settings");
    await page.waitForSelector('[data-testid="name-chip"]');
    assert.equal(await page.textContent('[data-testid="name-chip"]'), evil);
    assert.equal(await page.locator('[data-testid="name-chip"] img').count(), 0);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    await closeContext(context);
  });
});
