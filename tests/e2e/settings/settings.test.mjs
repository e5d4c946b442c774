// The settings page against the scripted desktop shell (and once in a plain browser): each
// section's rules, the fragments, the Escape rule, the backup round trip and screenshots.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, startHarness } from "../harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shotDir = process.env.TORAVEL_TEST_OUTPUT ?? join(root, "build", "test-output", "settings");

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const withSettings = (s) => ({ fn: (v) => localStorage.setItem("toravel.settings.v1", JSON.stringify(v)), arg: s });
const settingsOf = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("toravel.settings.v1") || "{}"));
const callsOf = (page, cmd) => page.evaluate((c) => window.__fakeShell.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
// residencyDefaultOnV1 keeps the start-up residency default out of the way of these tests.
const base = { residencyDefaultOnV1: true };

async function openSettings({ build = "tekken8", shell = {}, settings = {}, hash = "", width, height, clock = false } = {}) {
  const opened = await h.newPage({ build, shell, width, height, init: withSettings({ ...base, ...settings }) });
  if (clock) {
    // page time stands still until the test moves it, however slowly the page loads (installed
    // a minute early: the pause must land ahead of wherever the blank page's clock got to)
    await opened.page.clock.install({ time: new Date("2026-12-15T08:59:00Z") });
    await opened.page.clock.pauseAt(new Date("2026-12-15T09:00:05Z"));
  }
  await opened.page.goto(opened.origin + "/settings" + hash);
  await opened.page.waitForSelector("[data-testid=settings-page]");
  return opened;
}

/** Logs the text of every toast the page puts up from now on. */
const logToasts = (page) =>
  page.evaluate(() => {
    window.__toasts = [];
    new MutationObserver(() => {
      const text = document.querySelector("[data-testid=toast]")?.textContent;
      if (text && window.__toasts.at(-1) !== text) window.__toasts.push(text);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });

/** Waits `n` real frames: Playwright polls on the browser's own frames, while the page's may be on a held clock. */
async function realFrames(page, n) {
  await page.evaluate(() => (window.__realFrames = 0));
  await page.waitForFunction((count) => ++window.__realFrames > count, n);
}

async function toastText(page) {
  await page.waitForSelector("[data-testid=toast]");
  return page.textContent("[data-testid=toast]");
}

describe("general tab", () => {
  it("shows the notation toast in the new language only when the notation changed with it", async () => {
    const cases = [
      { from: "ja", notation: "tenkey", to: "en", toast: "Command search switched to Standard (f n d df+2)" },
      { from: "ja", notation: "tenkey", to: "ko", toast: null },
      { from: "en", notation: "std", to: "ja", toast: "コマンド検索の表記をテンキー式（6n23RP）に切り替えました" },
    ];
    for (const c of cases) {
      // On a held clock a toast stays up until it is read, however slow the machine.
      const { page, context } = await openSettings({ settings: { lang: c.from, cmdNotation: c.notation }, clock: true });
      await logToasts(page);
      await page.click(`[data-testid=lang-${c.to}]`);
      assert.equal((await settingsOf(page)).lang, c.to);
      if (c.toast) assert.equal(await toastText(page), c.toast);
      if (c.to === "ko") await page.waitForSelector("[data-testid=lang-feedback]");
      if (!c.toast) {
        // The page shows the new language, so the switch is over. A toast it started would be up long
        // before the toast of a further switch that changes the notation: that one must be the only one.
        await page.click("[data-testid=lang-en]");
        assert.equal(await toastText(page), "Command search switched to Standard (f n d df+2)");
        assert.deepEqual(await page.evaluate(() => window.__toasts), ["Command search switched to Standard (f n d df+2)"], `${c.from}->${c.to}`);
      }
      await closeContext(context);
    }
  });

  it("captures a hot key with the modifier rules and stores it only after the native side took it", async () => {
    const { page, context } = await openSettings({ shell: { replies: { get_hotkey_registered: { value: true } } } });
    await page.click("[data-testid=hotkey-change]");
    await page.waitForSelector("[data-testid=hotkey-capture]:focus");
    for (const key of ["k", "Control+Shift+Space"]) {
      await page.keyboard.press(key);
      await page.waitForSelector("[data-testid=hotkey-needmod]");
      assert.ok(await page.$("[data-testid=hotkey-capture]"), `${key} keeps the capture open`);
    }
    assert.deepEqual(await callsOf(page, "set_ocr_hotkey"), []);
    // Escape inside the capture ends it and is not the page's Escape
    await page.keyboard.press("Escape");
    assert.equal(await page.$("[data-testid=esc-hint]"), null);
    assert.equal(await page.$("[data-testid=hotkey-capture]"), null);

    await page.click("[data-testid=hotkey-change]");
    await page.keyboard.press("Control+Shift+Digit1");
    assert.equal(await toastText(page), "✓ Ctrl + Shift + 1 に変更しました");
    assert.deepEqual(await callsOf(page, "set_ocr_hotkey"), [{ accelerator: "Control+Shift+1" }]);
    assert.equal((await settingsOf(page)).ocrHotkey, "Control+Shift+1");
    assert.equal(await page.textContent("[data-testid=hotkey-current]"), "Ctrl + Shift + 1");
    assert.ok(await page.$("[data-testid=hotkey-reset]"));
    await closeContext(context);
  });

  it("keeps the old hot key when the native side refuses the new one, and shows a conflict", async () => {
    const { page, context } = await openSettings({
      settings: { ocrHotkey: "Control+Super+F5" },
      shell: { replies: { set_ocr_hotkey: { reject: "registration failed" }, get_hotkey_registered: { value: false } } },
    });
    assert.equal(await page.textContent("[data-testid=hotkey-current]"), "Ctrl + Cmd + F5");
    await page.waitForSelector("[data-testid=hotkey-conflict]");
    await page.click("[data-testid=hotkey-change]");
    await page.keyboard.press("Alt+KeyJ");
    assert.equal(await toastText(page), "⚠ 設定できませんでした: registration failed");
    assert.equal((await settingsOf(page)).ocrHotkey, "Control+Super+F5");
    await closeContext(context);
  });

  it("keeps the tray toast up for 6 s after residency is turned on", async () => {
    const { page, context } = await openSettings({ settings: { residency: false }, shell: { replies: { set_residency: { value: true } } }, clock: true });
    await page.click("[data-testid=residency-on]");
    assert.equal(await toastText(page), "タスクトレイに追加しました。終了はトレイアイコンの右クリックから行えます。");
    await page.clock.runFor(5_800);
    await realFrames(page, 2);
    assert.ok(await page.$("[data-testid=toast]"), "still up after 5.8 s");
    await page.clock.runFor(300);
    await page.waitForSelector("[data-testid=toast]", { state: "detached" });
    await closeContext(context);
  });

  it("rolls residency back when the switch is refused, and explains a switched-off start-up entry", async () => {
    const refused = await openSettings({ settings: { residency: false }, shell: { replies: { set_residency: { reject: "no tray" } } } });
    await refused.page.click("[data-testid=residency-on]");
    await refused.page.waitForSelector("[data-testid=residency-message]");
    assert.equal(await refused.page.getAttribute("[data-testid=residency-off]", "aria-pressed"), "true");
    assert.equal((await settingsOf(refused.page)).residency, false);
    await closeContext(refused.context);

    const byWindows = await openSettings({
      settings: { residency: false },
      shell: { replies: { set_residency: { value: false }, get_packaged_autostart_state: { value: "disabledByUser" } } },
    });
    await byWindows.page.click("[data-testid=residency-on]");
    await byWindows.page.click("[data-testid=open-startup-settings]");
    assert.deepEqual(await callsOf(byWindows.page, "open_startup_settings"), [{}]);
    assert.equal((await settingsOf(byWindows.page)).residency, true);
    await closeContext(byWindows.context);
  });

  it("picks a console window with the alias rule and previews it", async () => {
    const windows = [
      { title: "Main Preview", app: "CaptureViewerApplication", w: 1920, h: 1080 },
      { title: "Game Capture (Program)", app: "Studio64", w: 1920, h: 1080 },
      { title: "Stream", app: "OBS", w: 1920, h: 1080 },
    ];
    const { page, context } = await openSettings({
      settings: { scanMode: "console" },
      shell: { replies: { list_windows: { value: windows }, preview_scan_window: { value: { png: "", w: 960, h: 540, left: "Jin", right: "Kazuya", online: true } } } },
    });
    const expectations = [
      [0, "CaptureViewe"],
      [2, "OBS"],
    ];
    for (const [row, alias] of expectations) {
      await page.click("[data-testid=picker-open]");
      await page.waitForSelector("[data-testid=picker-row]");
      assert.equal(await page.textContent("[data-testid=picker-count]"), "（3）");
      await page.locator("[data-testid=picker-row]").nth(row).click();
      const s = await settingsOf(page);
      assert.equal(s.scanWindowTitle, windows[row].title);
      assert.equal(s.scanWindowAlias, alias);
    }
    assert.deepEqual((await callsOf(page, "set_scan_window")).slice(-2), [{ title: "Main Preview" }, { title: "Stream" }]);

    await page.fill("[data-testid=scan-alias]", "   ");
    await page.keyboard.press("Enter");
    assert.equal((await settingsOf(page)).scanWindowAlias, undefined);

    // the chosen window is marked in the picker; its title is cut in the line and shown whole as a tooltip
    await page.click("[data-testid=picker-open]");
    await page.waitForSelector("[data-testid=picker-row]");
    assert.deepEqual(await page.$$eval("[data-testid=picker-row]", (rows) => rows.map((r) => r.getAttribute("aria-current"))), [null, null, "true"]);
    await page.click("[data-testid=picker-open]");
    assert.equal(await page.getAttribute("[data-testid=scan-target-title]", "title"), "Stream");
    assert.equal(await page.$eval("[data-testid=scan-target-title]", (e) => getComputedStyle(e).textOverflow), "ellipsis");
    assert.equal(await page.textContent("[data-testid=scan-alias-label]"), "表示名:");

    // a picture smaller than the shown width is not enlarged
    await page.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = 320;
      c.height = 180;
      window.__fakeShell.setReply("preview_scan_window", { value: { w: 960, h: 540, png: c.toDataURL("image/png"), left: "Jack-8", right: "Devil Jin", online: true } });
    });
    await page.click("[data-testid=scan-preview]");
    await page.waitForSelector("[data-testid=preview-vs]");
    assert.equal(await page.textContent("[data-testid=preview-vs]"), "✓ 読み取れました: JACK-8 vs DEVIL JIN");
    assert.match(await page.textContent("[data-testid=preview-small]"), /縦540px/);
    await page.waitForFunction(() => document.querySelector("[data-testid=preview-image]")?.complete);
    assert.equal(await page.$eval("[data-testid=preview-image]", (img) => img.clientWidth), 320, "drawn at its own width inside its border");
    await closeContext(context);
  });

  it("reports a failed preview and an absent window, and Steam mode sends no title", async () => {
    const { page, context } = await openSettings({
      settings: { scanMode: "console", scanWindowTitle: "Gone" },
      shell: { replies: { list_windows: { value: [] }, preview_scan_window: { reject: "no window" } } },
    });
    await page.waitForSelector("[data-testid=scan-target-absent]");
    await page.click("[data-testid=scan-preview]");
    await page.waitForSelector("[data-testid=preview-result]");
    assert.equal(await page.textContent("[data-testid=preview-result]"), "映像を取得できませんでした");
    await page.click("[data-testid=scanmode-steam]");
    assert.deepEqual((await callsOf(page, "set_scan_window")).at(-1), { title: null });
    assert.equal((await settingsOf(page)).scanMode, "steam");
    await page.click("[data-testid=online-only-off]");
    assert.deepEqual(await callsOf(page, "set_scan_online_only"), [{ enabled: false }]);
    await closeContext(context);
  });

  it("disables the desktop-only controls outside the shell", async () => {
    const { page, context } = await openSettings({ shell: null });
    await page.waitForSelector("[data-testid=scan-web-only]");
    assert.equal(await page.isDisabled("[data-testid=scanmode-console]"), true);
    assert.equal(await page.isDisabled("[data-testid=hotkey-change]"), true);
    assert.equal(await page.$("[data-testid=hotkey-reset]"), null);
    assert.equal(await page.$("[data-testid=residency-section]"), null);
    await closeContext(context);
  });

  it("switches SF6 auto-scan with the settings reason", async () => {
    const { page, context } = await openSettings({ build: "sf6" });
    await page.click("[data-testid=auto-scan-on]");
    assert.deepEqual((await callsOf(page, "set_auto_scan")).at(-1), { enabled: true, why: "settings-sf6" });
    assert.equal((await settingsOf(page)).autoScan, true);
    await closeContext(context);
  });
});

describe("account and data tab", () => {
  it("shows only the display name and the data section while no data service is configured", async () => {
    const { page, context } = await openSettings({ hash: "#account" });
    await page.waitForSelector("[data-testid=tab-account]");
    await page.waitForSelector("[data-testid=data-backup-section]");
    assert.equal(await page.$("[data-testid=account-section]"), null);
    assert.match(await page.textContent("[data-testid=data-backup-section]"), /アプリを削除すると/);
    await closeContext(context);
  });

  it("trims the display name and cuts it to 24 characters when the field is left", async () => {
    const { page, context } = await openSettings({ hash: "#display-name" });
    await page.waitForSelector("[data-testid=display-name-input]");
    await page.fill("[data-testid=display-name-input]", "  とらべる 太郎  ");
    await page.keyboard.press("Enter");
    await page.waitForSelector("[data-testid=display-name-saved]");
    assert.equal((await settingsOf(page)).displayName, "とらべる 太郎");
    assert.equal(await page.inputValue("[data-testid=display-name-input]"), "とらべる 太郎");
    await page.fill("[data-testid=display-name-input]", "x".repeat(30));
    await page.keyboard.press("Tab");
    assert.equal((await settingsOf(page)).displayName, "x".repeat(24));
    await closeContext(context);
  });

  it("exports a backup and imports it back through the file chooser, then shows the restored notice", async () => {
    const { page, context } = await openSettings({
      shell: null,
      settings: { lang: "en" },
      hash: "#account",
    });
    // the download path, as in browsers without a save picker
    await page.evaluate(() => {
      delete window.showSaveFilePicker;
      localStorage.setItem("toravel.matchlogs.v1", JSON.stringify([{ id: "mlog-1", updatedAt: "2026-12-01T00:00:00.000Z", oppName: "Rival" }]));
    });
    const downloadDone = page.waitForEvent("download");
    await page.click("[data-testid=backup-export]");
    const download = await downloadDone;
    const saved = join(mkdtempSync(join(tmpdir(), "toravel-backup-")), download.suggestedFilename());
    await download.saveAs(saved);
    assert.match(download.suggestedFilename(), /^toravel-backup-\d{4}-\d{2}-\d{2}-\d{4}\.json$/);
    assert.match(await page.textContent("[data-testid=backup-status]"), /Saved to your downloads folder/);
    const text = readFileSync(saved, "utf8");
    assert.match(text, /Rival/);

    await page.evaluate(() => localStorage.removeItem("toravel.matchlogs.v1"));
    const chooserShown = page.waitForEvent("filechooser");
    await page.click("[data-testid=backup-import]");
    await (await chooserShown).setFiles(saved);
    await page.waitForFunction(() => /Restored/.test(document.querySelector("[data-testid=backup-status]")?.textContent ?? ""));
    await page.waitForNavigation();
    await page.waitForSelector("[data-testid=settings-page]");
    await page.click("[data-testid=settings-tab-account]");
    assert.match(await page.textContent("[data-testid=backup-status]"), /✓ Restored/);
    assert.match(await page.evaluate(() => localStorage.getItem("toravel.matchlogs.v1") ?? ""), /Rival/);
    await closeContext(context);
  });

  it("refuses a file that is not a backup and changes nothing", async () => {
    const { page, context } = await openSettings({ shell: null, hash: "#account", clock: true });
    const before = await page.evaluate(() => JSON.stringify(localStorage));
    await page.setInputFiles("[data-testid=backup-file]", { name: "x.json", mimeType: "application/json", buffer: Buffer.from('{"hello":1}') });
    await page.waitForFunction(() => /⚠/.test(document.querySelector("[data-testid=backup-status]")?.textContent ?? ""));
    assert.match(await page.textContent("[data-testid=backup-status]"), /復元に失敗/);
    assert.equal(await page.evaluate(() => JSON.stringify(localStorage)), before);
    const colour = () => page.evaluate(() => getComputedStyle(document.querySelector("[data-testid=backup-status-line]")).color);
    assert.equal(await colour(), "rgb(255, 122, 110)", "a failure is drawn in the danger colour");
    // the failure stays until the next action, unlike an export's line
    await page.clock.runFor(10_000);
    await realFrames(page, 2);
    assert.match(await page.textContent("[data-testid=backup-status]"), /復元に失敗/);
    await page.evaluate(() => delete window.showSaveFilePicker);
    await page.click("[data-testid=backup-export]");
    await page.waitForFunction(() => /ダウンロード/.test(document.querySelector("[data-testid=backup-status]")?.textContent ?? ""));
    assert.equal(await colour(), "rgb(127, 185, 138)", "other lines are drawn in the positive colour");
    await page.clock.runFor(6_100);
    await page.waitForFunction(() => (document.querySelector("[data-testid=backup-status]")?.textContent ?? "") === "");
    await closeContext(context);
  });
});

describe("page rules", () => {
  it("leaves for the home page on a second Escape within 2 s, and only shows the hint on one", async () => {
    const { page, context } = await openSettings({ clock: true });
    await page.keyboard.press("Escape");
    await page.waitForSelector("[data-testid=esc-hint]");
    await page.clock.runFor(2100);
    await page.waitForSelector("[data-testid=esc-hint]", { state: "detached" });
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await page.waitForURL((u) => new URL(u).pathname === "/");
    await closeContext(context);
  });

  it("selects the tab a fragment names and scrolls only to what exists", async () => {
    const cases = [
      ["#display-name", "account"],
      ["#account", "account"],
      ["#sharing", "account"],
      ["#import-bbc", "general"],
      ["", "general"],
    ];
    for (const [hash, tab] of cases) {
      // On a held clock the scroll to the fragment waits until the test runs its delay out.
      const { page, context } = await openSettings({ hash, height: 500, clock: true });
      assert.equal(await page.getAttribute(`[data-testid=settings-tab-${tab}]`, "aria-selected"), "true", hash);
      // The delay is run out in steps with the browser's frames between them, so a timer the page's
      // effect made only after the first step still runs.
      for (let i = 0; i < 3; i++) {
        await realFrames(page, 1);
        await page.clock.runFor(200);
      }
      if (hash === "#display-name") await page.waitForFunction(() => window.scrollY > 0);
      if (hash === "#sharing") {
        // The scroll it would make starts at once and moves the page within a few frames.
        await realFrames(page, 3);
        assert.equal(await page.evaluate(() => window.scrollY), 0);
      }
      await closeContext(context);
    }
  });

  it("runs the manual update check from the info tab", async () => {
    const latest = await openSettings({ shell: {} });
    await latest.page.click("[data-testid=settings-tab-info]");
    await latest.page.click("[data-testid=update-check]");
    assert.equal(await toastText(latest.page), "最新のバージョンです");
    await closeContext(latest.context);

    // the virtual clock holds back the frame's own first check
    const found = await openSettings({ shell: { update: { version: "6.3.0" } }, clock: true });
    await found.page.click("[data-testid=settings-tab-info]");
    await found.page.click("[data-testid=update-check]");
    await found.page.waitForSelector("[data-testid=update-dialog]");
    assert.deepEqual(await found.page.evaluate(() => window.__fakeShell.updaterCalls.at(-1)), { cmd: "check", args: { "x-toravel-recheck": "1" } });
    await closeContext(found.context);
  });
});

describe("screenshots", () => {
  it("renders every tab as text in both builds and all three languages", async () => {
    mkdirSync(shotDir, { recursive: true });
    for (const build of ["tekken8", "sf6"]) {
      for (const lang of ["ja", "en", "ko"]) {
        const { page, context } = await openSettings({
          build,
          settings: { lang, scanMode: "console", scanWindowTitle: "Game Capture (Program) — Windowed Projector of the capture card on the second screen", scanWindowAlias: "OBS" },
          shell: {
            replies: {
              get_hotkey_registered: { value: true },
              list_windows: {
                value: [
                  { title: "Game Capture (Program) — Windowed Projector of the capture card on the second screen", app: "OBS", w: 1920, h: 1080 },
                  { title: "Main Preview", app: "CaptureViewerApplication", w: 1280, h: 720 },
                ],
              },
            },
          },
          height: 900,
        });
        for (const tab of ["general", "account", "info"]) {
          await page.click(`[data-testid=settings-tab-${tab}]`);
          await page.evaluate(() => document.fonts.ready);
          // every face the page needs has arrived: no text falls back to a missing glyph
          const loaded = await page.evaluate(async () => {
            const text = document.body.innerText;
            const families = ['"Noto Sans JP Variable"', '"Noto Sans KR Variable"'];
            await Promise.all(families.map((f) => document.fonts.load(`16px ${f}`, text)));
            return families.every((f) => document.fonts.check(`16px ${f}`, text));
          });
          assert.ok(loaded, `${build} ${lang} ${tab}`);
          const keep = lang === "ja" || tab === "general";
          if (keep) await page.screenshot({ path: join(shotDir, `settings-${build}-${lang}-${tab}.png`), fullPage: true });
          if (tab === "general" && lang !== "ko") {
            // the Match Scan section on its own, with the picker open where the build has one
            if (build === "tekken8") {
              await page.click("[data-testid=picker-open]");
              await page.waitForSelector("[data-testid=picker-row][aria-current=true]");
            }
            await page.locator("[data-testid=scan-section]").screenshot({ path: join(shotDir, `settings-scan-${build}-${lang}.png`) });
          }
        }
        await closeContext(context);
      }
    }
  });
});
