// Shared set-up of the browser tests: both exports served on loopback, Debian's Chromium
// headless (Playwright gives every launch a fresh profile), every request that is not to our
// own servers refused and remembered.
//
// The test files run side by side (scripts/test.d/40-e2e.sh), each in its own process, so a file
// starts everything it uses: one startHarness() in its before(), its own startService() when it
// needs the data service, servers on port 0, folders from mkdtemp, and screenshot names no other
// file writes. Nothing fixed (a port, a display, a temporary path, a database) is shared.
import { chromium } from "playwright-core";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { createServer as createNetServer } from "node:net";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { serveFolder } from "./staticServer.mjs";

// Playwright gives up on a wait after 30 s; several browsers on two busy cores can take longer
// than that to load a page.
const WAIT_LIMIT_MS = 120_000;
const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const fakeShellSource = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "fakeShell.js"), "utf8");

// The browser's own omnibox popups: headless Chromium (156) opens two WebUI pages of them in every
// new window, so in each context a test makes, and renders them in a renderer of their own. No
// test looks at the address bar; left on, they took about 40% of the browser's CPU time for a
// context that loads one of our pages.
const BROWSER_UI_FEATURES = ["WebUIOmniboxPopup", "WebUIOmniboxAimPopup", "WebUIOmniboxFullPopup"];
// Chromium keeps the last --disable-features it is given, so ours must carry Playwright's own list
// (chromiumSwitches.ts of the playwright-core in package-lock.json), and Playwright's switch is
// left out. With another playwright-core the list may differ: then the popups stay on.
const PLAYWRIGHT_VERSION = "1.66.0";
const PLAYWRIGHT_DISABLED_FEATURES = [
  "AvoidUnnecessaryBeforeUnloadCheckSync", "DestroyProfileOnBrowserClose", "HttpsUpgrades",
  "HttpsFirstBalancedModeAutoEnable", "LensOverlay", "MediaRouter", "PaintHolding",
  "SuppressFullscreenFromUnfocusedView", "ThirdPartyStoragePartitioning",
  "AvoidCorsURLLoaderRestartOnRedirect", "TcpPortRandomizationWin", "OptimizationHints",
  "NetworkTimeServiceQuerying", "AimEnabled", "PreconnectToSearch", "msForceBrowserSignIn",
  "msEdgeUpdateLaunchServicesPreferredVersion",
];
const playwrightVersion = JSON.parse(readFileSync(join(root, "node_modules", "playwright-core", "package.json"), "utf8")).version;
const featureArgs =
  playwrightVersion === PLAYWRIGHT_VERSION
    ? {
        ignoreDefaultArgs: ["--disable-features=" + PLAYWRIGHT_DISABLED_FEATURES.join(",")],
        args: ["--disable-features=" + [...PLAYWRIGHT_DISABLED_FEATURES, ...BROWSER_UI_FEATURES].join(",")],
      }
    : { ignoreDefaultArgs: [], args: [] };

// Debian's headless shell of the same Chromium build (package chromium-headless-shell): the
// engine without the browser's own windows and views, which the full browser keeps running in
// headless mode. A test file took about a fifth less CPU time in it; the full browser stands in
// where the shell is not installed.
const HEADLESS_SHELL = "/usr/bin/chromium-headless-shell";
const BROWSER = process.env.CHROMIUM ?? (existsSync(HEADLESS_SHELL) ? HEADLESS_SHELL : "/usr/bin/chromium");

/** Debian's Chromium, headless; Playwright gives every launch a fresh profile. `extraArgs` go after ours. */
export function launchChromium(extraArgs = []) {
  return chromium.launch({
    executablePath: BROWSER,
    headless: true,
    ignoreDefaultArgs: featureArgs.ignoreDefaultArgs,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...featureArgs.args,
      ...extraArgs,
    ],
  });
}

/**
 * A new context of `browser` (options as for browser.newContext). Waits are for states; their limit
 * is only how long a loaded machine may take to get there.
 */
export async function newContext(browser, options = {}) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(WAIT_LIMIT_MS);
  return context;
}

/**
 * Closes a context of newPage. Its routes go first: a context closes only after the route handlers
 * still running in it have finished, and a request a closing page sends (a save on page hide) would
 * otherwise hold the close.
 */
export async function closeContext(context) {
  await context.unrouteAll({ behavior: "ignoreErrors" });
  await context.close();
}

// The headless shell puts a new page's pointer on the view's top-left corner, and the first
// document of an origin laid out in that page takes it as a pointer over whatever is drawn there
// (on the sheet page the folded header, which then opens). A user's pointer is anywhere but there,
// as the full browser has it: so a page first loads an empty document of its origin, answered
// here without a request to the server and before any start-up script is added, which takes that
// pointer over nothing; the page's own documents of the origin then start with no pointer over them.
const PARKED = "/__parked-pointer";
async function parkPointer(page, origin) {
  await page.route(origin + PARKED, (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title></title>" }));
  await page.goto(origin + PARKED);
  await page.unroute(origin + PARKED);
}

// The proxy of the contexts that refusingContext makes, with the allowed origins as its only
// exceptions: a loopback port that ends each connection at once, so the browser itself fails every
// other request (a failed fetch, as a refused route gave) without asking this process. A route on
// every request (Playwright's request interception) took a round trip through this process for
// each of them and turned the browser's cache off, so a page's fifty-odd font pieces, which our
// server marks as kept for good, came again on every visit: a visit of "/" took 1.4 s of CPU with
// it, 0.85 s without. One for the process, which it does not hold open.
let refusingProxy = null;
function refusingProxyUrl() {
  refusingProxy ??= new Promise((resolve) => {
    const server = createNetServer((socket) => socket.destroy());
    server.unref();
    server.listen(0, "127.0.0.1", () => resolve(`http://127.0.0.1:${server.address().port}`));
  });
  return refusingProxy;
}

const ownAddress = (url, origins) => origins.some((o) => url.startsWith(o + "/")) || url.startsWith("data:") || url.startsWith("blob:");

/**
 * A new context of `browser` (options as for newContext) whose pages reach only the origins
 * `allowed` (and data: and blob: addresses): every other request fails in the browser and its
 * address goes into `outside` (a new list unless one is given). `allowed` may be a function, read
 * at each request for what is remembered; the origins the browser lets through are those it gives
 * when the context is made.
 */
export async function refusingContext(browser, allowed, options = {}, outside = []) {
  const origins = typeof allowed === "function" ? allowed : () => allowed;
  const bypass = origins().map((o) => new URL(o).host).join(",");
  const context = await newContext(browser, { ...options, proxy: { server: await refusingProxyUrl(), bypass } });
  context.on("request", (request) => {
    if (!ownAddress(request.url(), origins())) outside.push(request.url());
  });
  return { context, outside };
}

export async function startHarness() {
  for (const dir of ["out", "out-sf6"]) {
    if (!existsSync(join(root, dir, "index.html"))) throw new Error(`${dir}/ is missing: run npm run build first`);
  }
  const tk8 = await serveFolder(join(root, "out"));
  const sf6 = await serveFolder(join(root, "out-sf6"));
  const browser = await launchChromium();
  const outside = [];
  const closers = [];
  const extraOrigins = [];
  /**
   * A page in a context of its own. `origin` (the page's own, when it is not an export's) and the
   * origins in `allow` are let in for this context beside ours; an origin let in later for the
   * harness (kit, dev, allowOrigin) reaches the pages made after it.
   */
  async function newPage({ build = "tekken8", origin = null, shell = null, width = 1280, height = 860, init = null, allow = [] } = {}) {
    const letIn = [...(origin ? [origin] : []), ...allow];
    const { context } = await refusingContext(browser, () => [tk8.origin, sf6.origin, ...extraOrigins, ...letIn], { viewport: { width, height } }, outside);
    const home = origin ?? (build === "sf6" ? sf6.origin : tk8.origin);
    const page = await context.newPage();
    await parkPointer(page, home);
    if (shell) {
      await context.addInitScript({ content: fakeShellSource.replace("})(__CONFIG__);", `})(${JSON.stringify(shell)});`) });
    }
    if (init) await context.addInitScript(init.fn, init.arg);
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    return { page, context, origin: home, errors };
  }
  return {
    newPage,
    /** Serves the kit application of a game (or another kit folder's) and lets pages reach it. */
    async kit(game, kitRoot) {
      const served = await serveKit(game, kitRoot);
      extraOrigins.push(served.origin);
      closers.push(served.close);
      return served.origin;
    },
    /**
     * Serves the development export (out-dev/, the TEKKEN 8 pages as a development run has them,
     * the (dev) route group included) and lets pages reach it.
     */
    async dev() {
      if (!existsSync(join(root, "out-dev", "index.html"))) throw new Error("out-dev/ is missing: run node scripts/build-dev-pages.mjs first");
      const served = await serveFolder(join(root, "out-dev"));
      extraOrigins.push(served.origin);
      closers.push(served.close);
      return served.origin;
    },
    /** Lets the pages made from now on reach another loopback server of the test (a stand-in of an outside service). */
    allowOrigin(origin) {
      extraOrigins.push(origin);
    },
    outside,
    origins: { tekken8: tk8.origin, sf6: sf6.origin },
    async close() {
      await browser.close();
      for (const c of closers) await c();
      await tk8.close();
      await sf6.close();
    },
  };
}

// How far a held clock may have run on before the pause reaches the page: a round trip to the browser,
// which a loaded machine finishes in far less.
const HOLD_AHEAD_MS = 10_000;

/**
 * Holds a page's virtual clock, so its timers run only when the test calls clock.runFor():
 * Playwright's clock.install() alone leaves the clock running at the real pace, and a delay the test
 * means to hold still ends on a slow machine. The pause lands up to HOLD_AHEAD_MS ahead of where the
 * clock was; timers due before it fire once on the way, as if the page had idled that long. Called
 * before a navigation (on the blank page) it costs nothing: the page starts with the clock held.
 */
export async function holdClock(page) {
  await page.clock.install();
  await pauseClock(page);
}

/** Holds a clock the page already runs on (installed before its scripts made their timers). */
export async function pauseClock(page) {
  await page.clock.pauseAt(Date.now() + HOLD_AHEAD_MS);
}

/**
 * Waits on the test's side (a database row, a stand-in server's request count) until `check`
 * holds, polling every 100 ms; fails naming `what` after `ms`. `check` may be async.
 */
export async function until(what, check, ms = 60_000) {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) if (await check()) return;
  throw new Error(`timed out waiting for ${what}`);
}

let framesWait = 0;
/**
 * Resolves after the browser has drawn `n` more frames of the page (a wait for the page's own
 * frame-by-frame work). Playwright polls its wait on the browser's own frames, so this also runs
 * while the page's clock (and with it the page's requestAnimationFrame) is held.
 */
export async function afterFrames(page, n) {
  const key = `__toravelFrames${++framesWait}`;
  await page.evaluate((k) => (window[k] = 0), key);
  await page.waitForFunction(([k, count]) => ++window[k] > count, [key, n]);
}

/**
 * Sends a shell event the way the native side does, once the page listens for it: a page registers
 * its listeners in effects and after module loads, so an event sent before would reach nobody (the
 * native side sends these only in answer to something the player did after the page was up).
 */
export async function shellEvent(page, name, payloadJsonText) {
  await page.waitForFunction((n) => window.__fakeShell.listenerCount(n) > 0, name);
  await page.evaluate(([n, p]) => window.__toravelDispatch(n, p), [name, payloadJsonText]);
}

/** Every route of the export: app/<path>/page.tsx outside the development group, as the build lays them out. */
export function exportRoutes(dir = join(root, "app"), found = []) {
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) {
      if (name !== "(dev)") exportRoutes(full, found);
    } else if (name === "page.tsx") found.push("/" + relative(join(root, "app"), dir).split("\\").join("/"));
  }
  return found.map((r) => (r === "/" ? r : r.replace(/\/$/, "")));
}

/**
 * Builds the test-only kit application for one game and serves it. The runner (tests/e2e/run.mjs)
 * names a folder of its own in TORAVEL_E2E_KITS: a kit built there from this run's sources is
 * served to every file that asks for the same one (the files only read it), so it is built once a
 * run, not once a file. Without it, every call builds into a temporary folder of its own.
 */
export async function serveKit(game, kitRoot = join(root, "tests", "e2e", "kit")) {
  const { mkdtempSync, renameSync, rmSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const { createHash } = await import("node:crypto");
  const shared = process.env.TORAVEL_E2E_KITS;
  if (!shared) return serveFolder(await buildKit(game, kitRoot, mkdtempSync(join(tmpdir(), `toravel-kit-${game}-`))));
  const dir = join(shared, `${createHash("sha256").update(kitRoot).digest("hex").slice(0, 16)}-${game}`);
  if (!existsSync(join(dir, "index.html"))) {
    // Built aside and moved in whole: a file that finds the folder finds it complete. Of two files
    // that built the same kit at once, the second keeps the first one's and drops its own.
    const built = await buildKit(game, kitRoot, mkdtempSync(join(shared, "building-")));
    try {
      renameSync(built, dir);
    } catch (e) {
      rmSync(built, { recursive: true, force: true });
      if (!existsSync(join(dir, "index.html"))) throw e;
    }
  }
  return serveFolder(dir);
}

async function buildKit(game, kitRoot, outDir) {
  const { build } = await import("vite");
  const react = (await import("@vitejs/plugin-react")).default;
  const { langTextsPlugin } = await import("../../scripts/langTexts.mjs");
  const { mkdirSync, copyFileSync } = await import("node:fs");
  await build({
    configFile: false,
    root: kitRoot,
    logLevel: "error",
    plugins: [react(), langTextsPlugin()],
    define: { __TORAVEL_GAME_BUILD__: JSON.stringify(game) },
    build: { outDir, emptyOutDir: true, reportCompressedSize: false, chunkSizeWarningLimit: 8192 },
  });
  mkdirSync(join(outDir, "kit"), { recursive: true });
  copyFileSync(join(outDir, "index.html"), join(outDir, "kit", "index.html"));
  copyFileSync(join(outDir, "index.html"), join(outDir, "404.html"));
  return outDir;
}

// CDP modifier bits (Alt 1, Control 2, Meta 4, Shift 8).
const MODIFIER_BITS = { Alt: 1, Control: 2, Meta: 4, Shift: 8 };

/**
 * The browser's own drag and drop (an element with `draggable`), driven through the DevTools
 * protocol: presses at `from` and nudges the pointer until the browser hands the drag session over
 * (`Input.dragIntercepted`), then `over()` sends drag-over events along the way and `drop()` or
 * `cancel()` ends it. Playwright's mouse tells a drag from a plain move by racing a zero-delay timer
 * against `dragstart`; on a busy page the timer can win, and the drag then starts in the browser
 * with nothing to answer it, so the page never sees another event. Waiting for the session itself
 * is a wait for a state.
 */
export async function startHtmlDrag(page, from, { ms = WAIT_LIMIT_MS } = {}) {
  const cdp = await page.context().newCDPSession(page);
  let modifiers = 0;
  const session = new Promise((resolve) => cdp.once("Input.dragIntercepted", (e) => resolve(e.data)));
  await cdp.send("Input.setInterceptDrags", { enabled: true });
  const mouse = (type, { x, y }, buttons = 1) => cdp.send("Input.dispatchMouseEvent", { type, x, y, button: buttons ? "left" : "none", buttons, clickCount: 1, modifiers });
  await mouse("mouseMoved", from, 0);
  await mouse("mousePressed", from);
  let at = from;
  let data = null;
  // The browser starts a drag once the pointer has gone past its threshold; a page still busy may
  // take the first moves as a plain press, so the pointer is nudged until the session comes.
  for (let i = 0, end = Date.now() + ms; !data; i++) {
    if (Date.now() > end) throw new Error(`no drag started from ${from.x},${from.y}`);
    at = { x: from.x + 6 + (i % 2) * 3, y: from.y + 6 };
    await mouse("mouseMoved", at);
    data = await Promise.race([session, new Promise((r) => setTimeout(() => r(null), 300))]);
  }
  const drag = (type, p) => cdp.send("Input.dispatchDragEvent", { type, x: p.x, y: p.y, data, modifiers });
  await drag("dragEnter", at);
  const finish = async () => {
    await cdp.send("Input.setInterceptDrags", { enabled: false }).catch(() => {});
    await cdp.detach().catch(() => {});
  };
  return {
    /** The key held from the next event on ("Alt", "Control", "Meta", "Shift"; null for none). */
    hold(key) {
      modifiers = key ? MODIFIER_BITS[key] : 0;
    },
    /** Drag-over events from where the pointer is to (x, y), in `steps` moves. */
    async over(x, y, { steps = 1 } = {}) {
      const start = at;
      for (let i = 1; i <= steps; i++) {
        at = { x: start.x + ((x - start.x) * i) / steps, y: start.y + ((y - start.y) * i) / steps };
        await drag("dragOver", at);
      }
    },
    /** Drops where the pointer is. */
    async drop() {
      await drag("drop", at);
      await finish();
    },
    /** Ends the drag without a drop (as Escape does). */
    async cancel() {
      await drag("dragCancel", at);
      await finish();
    },
  };
}

/**
 * Drags the `draggable` element `from` onto `to` (selectors or locators), released at `position`
 * inside `to` (its centre by default).
 */
export async function htmlDragTo(page, from, to, { position = null, steps = 8 } = {}) {
  const at = (x) => (typeof x === "string" ? page.locator(x).first() : x);
  await at(from).scrollIntoViewIfNeeded();
  const a = await at(from).boundingBox();
  const drag = await startHtmlDrag(page, { x: a.x + a.width / 2, y: a.y + a.height / 2 });
  await at(to).scrollIntoViewIfNeeded();
  const b = await at(to).boundingBox();
  const p = position ?? { x: b.width / 2, y: b.height / 2 };
  await drag.over(b.x + p.x, b.y + p.y, { steps });
  await drag.drop();
}

/**
 * Where the pointer can press or hover `selector` (its first match): the point at fractions `x`, `y`
 * of its box plus `dx`, `dy` pixels, once two looks 100 ms apart find it in the same place and the
 * element there is it or inside it. A page still laying out (a section built after the first frame,
 * a font arriving) moves things after a scroll has ended, and a pointer sent to where an element was
 * lands on another. The looks are timed on the test's side, so a held page clock does not stop them.
 */
export async function steadyPoint(page, selector, { x = 0.5, y = 0.5, dx = 0, dy = 0 } = {}, ms = WAIT_LIMIT_MS) {
  const look = () =>
    page.evaluate(
      ([sel, o]) => {
        const el = document.querySelector(sel);
        if (!el) return null;
        const r = el.getBoundingClientRect();
        const px = r.left + r.width * o.x + o.dx;
        const py = r.top + r.height * o.y + o.dy;
        const hit = document.elementFromPoint(px, py);
        return { x: px, y: py, scrollY: window.scrollY, on: !!hit && el.contains(hit) };
      },
      [selector, { x, y, dx, dy }],
    );
  let last = null;
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
    const now = await look();
    if (now?.on && last && now.x === last.x && now.y === last.y && now.scrollY === last.scrollY) return { x: now.x, y: now.y };
    last = now;
  }
  throw new Error(`${selector} never stood still under the pointer`);
}
