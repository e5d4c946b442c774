// The frame's shell in the exported documents: every route's document draws the header as the mounted
// frame will (its boxes, its language, the game's badge in the desktop window) before any script has
// run; the mount replaces it without moving the header; the shell takes no focus, is hidden from
// screen readers, and goes away when the scripts fail instead of staying on screen as a dead header.
// The main script is held back at the server, so the shell is looked at while it alone is on screen.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, exportRoutes, startHarness } from "./harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const shots = process.env.TORAVEL_TEST_OUTPUT ? join(process.env.TORAVEL_TEST_OUTPUT, "frameshell") : join(root, "build", "test-output", "frameshell");
const MAIN_SCRIPT = /\/assets\/index-[\w-]+\.js$/;
const LANGS = ["ja", "en", "ko"];
const SETTINGS_LABEL = { ja: "設定", en: "Settings", ko: "설정" };

let h;
before(async () => {
  h = await startHarness();
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

const returning = {
  fn: ([lang, oneApp, pinned]) => {
    if (oneApp) window.__TORAVEL_ONE_APP__ = true;
    if (sessionStorage.getItem("__seeded")) return;
    sessionStorage.setItem("__seeded", "1");
    localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang, residencyIntroSeenV1: true, guideSeen: true }));
    localStorage.setItem("toravel.guideAuto", "done");
    if (pinned) localStorage.setItem("toravel.sheetHeaderPinned.v1", "1");
  },
};

// What the page shows of its header: the shell's shown copy while the main script is held, the
// mounted header after.
function readHeader(which) {
  const box = (el) => {
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  };
  const shells = [...document.querySelectorAll(".trvl-shell")];
  const shown = shells.filter((s) => getComputedStyle(s).display !== "none");
  const scope = which === "shell" ? shown[0] : document.getElementById("root");
  const header = which === "shell" ? scope?.querySelector("header") : document.querySelector('[data-testid="header"]');
  const sub = header?.querySelector(".trvl-header-sub");
  const labels = [...(sub?.querySelectorAll(".trvl-tool-label") ?? [])];
  return {
    shells: shells.length,
    shown: shown.length,
    hidden: shown.map((s) => [s.getAttribute("aria-hidden"), s.hasAttribute("inert")]),
    // Whatever takes focus when asked to.
    reachable: shown.flatMap((s) =>
      [...s.querySelectorAll("*")]
        .filter((e) => {
          e.focus?.();
          return document.activeElement === e;
        })
        .map((e) => e.outerHTML.slice(0, 60)),
    ),
    header: box(header),
    brand: box(header?.querySelector(".trvl-brand img, .trvl-brand svg")),
    back: box(header?.querySelector(".trvl-back")),
    badge: box(header?.querySelector(".trvl-gamebadge")),
    badgeText: header?.querySelector(".trvl-gamebadge")?.textContent.trim() ?? null,
    subRight: sub ? sub.getBoundingClientRect().right : null,
    settingsLabel: labels.length ? labels[labels.length - 1].textContent : null,
    settingsLabelWidth: labels.length ? labels[labels.length - 1].getBoundingClientRect().width : null,
    lang: document.documentElement.lang,
  };
}

/** A held main script: the document and everything else load, the script only once released. */
async function holdMainScript(page) {
  let release;
  const released = new Promise((r) => (release = r));
  await page.route(MAIN_SCRIPT, async (route) => {
    await released;
    await route.continue();
  });
  return release;
}

const near = (a, b, what, keys = ["x", "y", "width", "height"]) => {
  assert.ok(a && b, `${what}: shown in both`);
  for (const k of keys) assert.ok(Math.abs(a[k] - b[k]) <= 0.5, `${what} ${k}: shell ${a[k]}, mounted ${b[k]}`);
};

async function checkRoute(build, path, lang, host, shot, pinned = false) {
  const { page, context, origin, errors } = await h.newPage({ build, init: { ...returning, arg: [lang, host === "app", pinned] } });
  const release = await holdMainScript(page);
  await page.goto(origin + path, { waitUntil: "commit" });
  // Parsed, with the main script still to come.
  await page.waitForFunction(() => document.readyState !== "loading");
  const first = await page.evaluate(readHeader, "shell");
  const where = `${build} ${path} ${lang} ${host}`;
  if (first.shells) {
    assert.equal(first.shown, 1, `${where}: one copy of the shell shows`);
    assert.deepEqual(first.hidden, [["true", true]], `${where}: the shell is hidden from screen readers and inert`);
    assert.deepEqual(first.reachable, [], `${where}: nothing in the shell takes focus`);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement === document.body || document.activeElement === null), true, `${where}: Tab finds nothing`);
  }
  assert.equal(first.lang, lang, `${where}: the document speaks the stored language from the start`);
  if (shot) await page.screenshot({ path: join(shots, `${build}-${shot}-${lang}-${host}-first.png`) });

  release();
  await page.waitForFunction(() => !document.querySelector(".trvl-shell") && document.getElementById("root").childElementCount > 0);
  // The broadcast page's shell is its stage (tests/e2e/broadcast), not a header.
  const hasHeader = first.header !== null;
  if (hasHeader) {
    await page.waitForSelector('[data-testid="header"]', { state: "attached" });
    // The label in the page font, whose width the shell kept for it (a folded header draws no text,
    // so the faces are asked for here rather than waited for).
    await page.evaluate(
      ([family, text]) => document.fonts.load(`13px "${family}"`, text),
      [lang === "ko" ? "Noto Sans KR Variable" : "Noto Sans JP Variable", SETTINGS_LABEL[lang]],
    );
  }
  const mounted = await page.evaluate(readHeader, "mounted");
  assert.equal(mounted.header !== null, hasHeader, `${where}: the document has a shell exactly when the route has a header`);
  if (hasHeader) {
    near(first.header, mounted.header, `${where}: header`);
    near(first.brand, mounted.brand, `${where}: logo`);
    near(first.back, mounted.back, `${where}: back button`);
    assert.ok(Math.abs(first.subRight - mounted.subRight) <= 0.5, `${where}: the header's right end stays (${first.subRight}, ${mounted.subRight})`);
    // Latin words are drawn; words in kana, ideographs or hangul are room of their width in the page font.
    assert.equal(first.settingsLabel, lang === "en" ? "Settings" : "", `${where}: the shell's settings label`);
    assert.equal(mounted.settingsLabel, SETTINGS_LABEL[lang]);
    if (lang !== "en") {
      assert.ok(Math.abs(first.settingsLabelWidth - mounted.settingsLabelWidth) <= 0.5, `${where}: the label's room (${first.settingsLabelWidth}, ${mounted.settingsLabelWidth})`);
    } else {
      // Drawn in the local face, sized to the page font's Latin widths: the words after it hardly move.
      assert.ok(Math.abs(first.settingsLabelWidth - mounted.settingsLabelWidth) <= 2, `${where}: the label's width (${first.settingsLabelWidth}, ${mounted.settingsLabelWidth})`);
    }
    assert.equal(first.badgeText, mounted.badgeText, `${where}: the game's badge as mounted`);
    // Where the badge starts; its width is its text's, drawn in a local face until the page font is in.
    if (first.badge) near(first.badge, mounted.badge, `${where}: game badge`, ["x", "y", "height"]);
  }
  if (shot) {
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(shots, `${build}-${shot}-${lang}-${host}-mounted.png`) });
  }
  assert.deepEqual(errors, [], `${where}: no page errors`);
  await closeContext(context);
  return { hasHeader, badge: first.badgeText, header: first.header };
}

const slug = (path) => (path === "/" ? "home" : path.slice(1).replaceAll("/", "-"));

for (const build of ["tekken8", "sf6"]) {
  describe(`the frame's shell in the ${build} export`, () => {
    it("draws every route's header before the scripts run, in the stored language, where the mount puts it", async () => {
      const routes = exportRoutes();
      const withHeader = [];
      for (const [i, path] of routes.entries()) {
        const lang = LANGS[i % LANGS.length];
        const shot = ["/", "/log", "/sheet"].includes(path) ? slug(path) : null;
        if ((await checkRoute(build, path, lang, "web", shot)).hasHeader) withHeader.push(path);
      }
      // The overlay for streaming software is the one page without the frame's header.
      assert.deepEqual(routes.filter((r) => !withHeader.includes(r)), ["/broadcast"]);
      for (const lang of LANGS) await checkRoute(build, "/", lang, "web", lang === "ja" ? null : "home");
    });

    it("draws the sheet page's header folded away, or shown where the player pinned it", async () => {
      const folded = await checkRoute(build, "/sheet", "en", "web", null);
      const pinned = await checkRoute(build, "/sheet", "en", "web", "sheet-pinned", true);
      assert.equal(folded.header.height, 10);
      assert.ok(pinned.header.height > 40, `the pinned header shows in full (${pinned.header.height})`);
    });

    it("draws the desktop window's header with its game switch", async () => {
      for (const [path, lang] of [["/", "ja"], ["/log", "ko"], ["/settings", "en"]]) {
        const { badge } = await checkRoute(build, path, lang, "app", path === "/" ? "home" : null);
        assert.equal(badge, build === "sf6" ? "SF6 ▾" : "TK8 ▾");
      }
    });
  });
}

describe("a failed start", () => {
  const cases = [
    { name: "the main script cannot load", handle: (route) => route.abort() },
    { name: "the main script throws", handle: (route) => route.fulfill({ contentType: "text/javascript", body: 'throw new Error("broken build");' }) },
  ];
  for (const { name, handle } of cases) {
    it(`takes the shell away when ${name}`, async () => {
      const { page, context, origin } = await h.newPage({ init: { ...returning, arg: ["ja", false] } });
      assert.match(await (await fetch(origin + "/log")).text(), /<div class="trvl-shell"/);
      await page.route(MAIN_SCRIPT, handle);
      await page.goto(origin + "/log", { waitUntil: "commit" });
      await page.waitForFunction(() => document.readyState !== "loading" && document.querySelectorAll(".trvl-shell").length === 0);
      assert.equal(await page.locator('[data-testid="header"]').count(), 0);
      await closeContext(context);
    });
  }
});

it("shows the page in another language, not keys, when the stored language's texts cannot load", async () => {
  const { page, context, origin } = await h.newPage({ init: { ...returning, arg: ["ja", false] } });
  await page.route(/\/assets\/ja-[\w-]+\.js$/, (route) => route.abort());
  await page.goto(origin + "/log", { waitUntil: "commit" });
  await page.waitForSelector('[data-testid="header"]');
  const keys = await page.evaluate(() => {
    const found = [];
    const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      const text = n.textContent.trim();
      if (/^[a-z][A-Za-z0-9]*(\.[A-Za-z0-9]+)+$/.test(text)) found.push(text);
    }
    return found;
  });
  assert.deepEqual(keys, []);
  assert.match(await page.textContent('[data-testid="header"]'), /Settings/);
  await closeContext(context);
});

it("never asked for anything outside the loopback servers", () => {
  assert.deepEqual(h.outside, []);
});
