// The accessibility audit of the browser tests: axe-core (from node_modules, injected into the page;
// nothing is fetched) over every route of a build, in one browser, one page per route and state.
//
// A route is audited once the page shows its content and its document has stopped changing;
// a few routes are also audited in the state a user reaches from them (the match editor open on
// /log, a matchup open on /sheet). What is left as it stands is listed in ALLOWED with its reason,
// matched on the rule and the element, never on a whole rule.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, closeContext, startHarness } from "../harness.mjs";
import { seedStore, storeInit } from "../log/seed.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const axeSource = readFileSync(join(root, "node_modules", "axe-core", "axe.min.js"), "utf8");

/** The routes of a release build: one folder with a page.tsx a route, development tools left out. */
export function releaseRoutes() {
  const app = join(root, "app");
  const found = [];
  for (const file of readdirSync(app, { recursive: true })) {
    const parts = String(file).split(sep);
    if (parts.at(-1) !== "page.tsx" || parts[0] === "(dev)") continue;
    const route = "/" + parts.slice(0, -1).filter((p) => !/^\(.*\)$/.test(p)).join("/");
    found.push(route);
  }
  // The not-found page answers every other address.
  return [...found.sort(), "/no/such/page"];
}

// Rules whose findings fail the audit: every critical or serious finding, and from the moderate
// ones the page structure a screen-reader user moves by (a level-one heading, content in landmarks).
const MODERATE_CHECKED = new Set(["page-has-heading-one", "region", "landmark-one-main", "landmark-unique", "heading-order"]);

/**
 * Findings left as they are, each with its reason: the choice buttons' selected state takes the
 * "your" accent for border, fill and text (the settings pages' look), which reads at 3.78:1 on its
 * own soft fill.
 */
export const ALLOWED = [
  {
    rule: "color-contrast",
    reason: "a selected choice button's text is the \"your\" accent on its soft fill (3.78:1)",
    matches: (node) => /^<button\b[^>]*aria-pressed="true"/.test(node.html) && /foreground color: #3d7df6/.test(node.summary),
  },
];

/** The body of a store with nothing recorded: the language and game only. */
export const emptyStore = (build, lang) => ({
  "toravel.settings.v1": JSON.stringify({ lang, currentGameId: build, residencyIntroSeenV1: true }),
});
/** A store with 300 records spread over the last weeks and a notice not read yet. */
export const seededStore = (build, lang) => ({
  ...seedStore({ game: build, lang, count: 300 }),
  "toravel.notices.v1": JSON.stringify([{ id: "notice-unread", kind: "events", group: "toravel", createdAt: new Date().toISOString(), events: [] }]),
});

/** Waits until the page shows its content (a level-one heading or its main region) and its document has not changed for a while. */
async function settled(page) {
  await page.waitForSelector("h1:not([data-audited]), main:not([data-audited])", { state: "attached" });
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        let last = performance.now();
        const seen = new MutationObserver(() => (last = performance.now()));
        seen.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
        const check = () => {
          if (performance.now() - last >= 300) {
            seen.disconnect();
            resolve();
          } else setTimeout(check, 100);
        };
        setTimeout(check, 100);
      }),
  );
  await page.evaluate(() => document.fonts.ready);
  await afterFrames(page, 2);
}

/** The findings of axe on the page as it stands: [{rule, impact, help, nodes: [{target, html, summary}]}]. */
export async function axeFindings(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ["violations"] });
    return r.violations.map((v) => ({
      rule: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(" "), html: n.html.slice(0, 300), summary: n.failureSummary ?? "" })),
    }));
  });
  const out = [];
  for (const v of violations) {
    if (!(v.impact === "critical" || v.impact === "serious" || MODERATE_CHECKED.has(v.rule))) continue;
    const nodes = v.nodes.filter((n) => !ALLOWED.some((a) => a.rule === v.rule && a.matches(n)));
    if (nodes.length) out.push({ ...v, nodes });
  }
  return out;
}

/** One line a finding, with up to three elements, for an assertion message. */
export function describeFindings(where, findings) {
  return findings
    .map((f) => `${where}: ${f.rule} [${f.impact}] ${f.help}\n` + f.nodes.slice(0, 3).map((n) => `    ${n.target}: ${n.summary.split("\n").slice(1).join(" ").slice(0, 200)}\n      ${n.html.slice(0, 160)}`).join("\n"))
    .join("\n");
}

/** States reached from a route that the route alone does not show, each from the one before it. */
export const EXTRA_STATES = {
  "/log": [
    {
      name: "the match editor",
      async reach(page) {
        await page.locator('[data-testid="record-match"]').click();
        await page.waitForSelector('[role="dialog"]');
      },
    },
  ],
  "/characters": [
    {
      name: "a matchup sheet opened from its tile",
      async reach(page) {
        const tile = page.locator('[data-testid="char-entry"]').first();
        await tile.focus();
        await page.keyboard.press("Enter");
        await page.waitForURL(/\/sheet\?/);
        await page.waitForSelector('[data-testid="sheet-page"]');
      },
    },
    {
      name: "the sheet's move search open",
      async reach(page) {
        await page.locator('[data-testid="sidetab-search"]').click();
        await page.waitForSelector('[data-testid="move-palette"] [data-testid="palette-query"]');
      },
    },
    {
      name: "the broadcast page of that matchup",
      async reach(page) {
        await page.goto(new URL("/broadcast", page.url()).href);
        await page.waitForSelector('[data-testid="bc-vs"]');
      },
    },
  ],
};

/**
 * Where the app sends a route it has nothing to show on: the drill page without a drill's id to the
 * practice list, the pages of TEKKEN 8 alone to home in the Street Fighter 6 build. The audit then
 * reads the page it lands on.
 */
function landsOn(build, route) {
  if (route === "/practice/item") return "/practice";
  if (build === "sf6" && (route === "/recap" || route === "/u")) return "/";
  return route;
}

/**
 * Audits every route of a build in one context with the given store: answers
 * [{where, findings}] for the routes and states with findings, and the page errors met.
 */
export async function auditBuild(h, { build, lang, store }) {
  const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(store) });
  const failed = [];
  try {
    // The first route and the one after a reached state load the document; the others are opened
    // the way the app's own links open them (the history entry and its popstate), which is quick.
    let fresh = true;
    for (const route of releaseRoutes()) {
      if (fresh) await page.goto(origin + route);
      else
        await page.evaluate((to) => {
          // The page shown so far is marked, so the wait below is for the next page's content.
          for (const el of document.querySelectorAll("h1, main")) el.setAttribute("data-audited", "");
          history.pushState(null, "", to);
          dispatchEvent(new PopStateEvent("popstate"));
        }, route);
      fresh = false;
      const at = (e) => {
        throw new Error(`${build} ${lang} ${route} (at ${page.url()}): ${e.message}`);
      };
      // The route itself, or already where it sends the player (a quick page may have sent them on
      // before the first look).
      const lands = landsOn(build, route);
      await page.waitForFunction(([to, lands]) => location.pathname === to || location.pathname === lands, [route, lands]).catch(at);
      await settled(page).catch(at);
      assert.equal(await page.evaluate(() => location.pathname), lands, `${build} ${lang} ${route}: where the page stands`);
      const findings = await axeFindings(page);
      if (findings.length) failed.push({ where: `${build} ${lang} ${route}`, findings });
      for (const extra of EXTRA_STATES[route] ?? []) {
        await extra.reach(page);
        await settled(page);
        const more = await axeFindings(page);
        if (more.length) failed.push({ where: `${build} ${lang} ${route} (${extra.name})`, findings: more });
        fresh = true;
      }
    }
  } finally {
    await closeContext(context);
  }
  return { failed, errors };
}

/**
 * The audit of one build in one language as a test file's suite: every route with nothing recorded
 * and with 300 records. Each build and language has its own file, so the four run side by side.
 */
export function describeBuildAudit(build, lang) {
  let h;
  before(async () => {
    h = await startHarness();
  });
  after(async () => {
    await h?.close();
  });
  describe(`accessibility of every route of the ${build} build`, () => {
    for (const [storeName, store] of [
      ["nothing recorded", emptyStore],
      ["300 records", seededStore],
    ]) {
      it(`has no finding in ${lang} with ${storeName}`, async () => {
        const { failed, errors } = await auditBuild(h, { build, lang, store: store(build, lang) });
        assert.equal(failed.length, 0, "\n" + failed.map((f) => describeFindings(f.where, f.findings)).join("\n"));
        assert.deepEqual(errors, []);
      });
    }
  });
}
