// Usage events, the daily ping and the feedback dialog, in Chromium inside the scripted shell,
// posting to a loopback endpoint that stands for the maker's web API and feedback script.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, holdClock, startHarness, until } from "../harness.mjs";
import { serveAccountApp } from "./accountApp.mjs";

const shots = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "build", "test-output", "account");
mkdirSync(shots, { recursive: true });

let h;
let app;
let endpoint;
const received = [];
let feedbackAnswer = { status: 200, body: '{"ok":true}' };

before(async () => {
  endpoint = await new Promise((resolve) => {
    const server = createServer((req, res) => {
      // A cross-origin post of JSON is asked about first, as a web API answers any browser.
      if (req.method === "OPTIONS") {
        res.writeHead(204, { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Methods": "POST", "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] ?? "" });
        res.end();
        return;
      }
      let body = "";
      req.on("data", (c) => (body += c));
      req.on("end", () => {
        received.push({ path: req.url, type: req.headers["content-type"], body: body ? JSON.parse(body) : null });
        const a = req.url.startsWith("/feedback") ? feedbackAnswer : { status: 200, body: "{}" };
        res.writeHead(a.status, { "Access-Control-Allow-Origin": "*", "Content-Type": "application/json" });
        res.end(a.body);
      });
    });
    server.listen(0, "127.0.0.1", () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
  h = await startHarness();
  app = await serveAccountApp("tekken8");
});
after(async () => {
  await app?.close();
  await h?.close();
  await new Promise((r) => endpoint?.server.close(r));
});

async function open({ optOut = false, lang = "ja", held = false } = {}) {
  const { page, context } = await h.newPage({
    origin: app.origin,
    allow: [endpoint.origin],
    shell: { oneApp: false },
    init: {
      fn: ({ endpoints, optOut, lang }) => {
        if (sessionStorage.getItem("tel.init")) return;
        sessionStorage.setItem("tel.init", "1");
        localStorage.setItem("acct.endpoints", JSON.stringify(endpoints));
        localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang }));
        if (optOut) localStorage.setItem("toravel.metricsOptOut", "1");
      },
      arg: { endpoints: { webApiBase: endpoint.origin, feedbackUrl: endpoint.origin + "/feedback", marshmallowUrl: "https://marshmallow.test/box", xProfileUrl: "https://x.test/maker" }, optOut, lang },
    },
  });
  if (held) await holdClock(page);
  const requested = [];
  page.on("request", (r) => r.url().startsWith(endpoint.origin + "/") && requested.push(new URL(r.url()).pathname));
  await page.goto(app.origin + "/settings");
  return { page, context, requested };
}

// The start-up analytics marks the tab's first app_open in session storage in the same step that
// starts the ping's delays, so once the mark is there the held clock can be run over them.
const APP_OPEN_MARK = "toravel.eventOnce.app_open";
const startupStarted = (page) => page.waitForFunction((key) => sessionStorage.getItem(key) === "1", APP_OPEN_MARK);

/**
 * Makes a request of the test's own from the page, sent the way the page sends its own, and waits for
 * its answer. The browser hands the page's requests to the test in the order they were made, so the
 * requests before it in `requested` are all the page made until then.
 */
async function afterPageRequests(page, requested) {
  await page.evaluate((url) => fetch(url, { method: "POST", body: "{}", keepalive: true }).then((r) => r.text()), endpoint.origin + "/quiet-mark");
  const at = requested.indexOf("/quiet-mark");
  assert.ok(at >= 0, "the test's own request was seen");
  return requested.slice(0, at);
}

describe("telemetry", () => {
  it("sends app_open at once and the daily ping within 8 s, once per Japan date", async () => {
    received.length = 0;
    // On a held clock: the page's 8 s are its own, however slowly a loaded machine runs it.
    const { page, context, requested } = await open({ held: true });
    await until("the app_open event", () => received.some((r) => r.body?.event === "app_open"));
    await page.clock.runFor(8000);
    await until("the ping", () => received.some((r) => r.path === "/api/ping"));
    const open1 = received.find((r) => r.body?.event === "app_open");
    assert.equal(open1.path, "/api/event");
    assert.equal(open1.type, "text/plain");
    assert.equal(open1.body.platform, "desktop");
    assert.equal(open1.body.id.length, 8);
    const ping = received.find((r) => r.path === "/api/ping");
    assert.deepEqual(Object.keys(ping.body).sort(), ["channel", "defaultOn", "id", "platform", "residency"]);
    assert.equal(ping.body.id, open1.body.id);
    // The clock stays held over the reload: the page's whole 8 s pass, so a second ping would have
    // been made before the test's own request.
    requested.length = 0;
    await page.evaluate((key) => sessionStorage.removeItem(key), APP_OPEN_MARK);
    await page.reload();
    await startupStarted(page);
    await page.clock.runFor(8000);
    assert.equal((await afterPageRequests(page, requested)).filter((p) => p === "/api/ping").length, 0);
    await closeContext(context);
  });

  it("sends nothing after the user opted out", async () => {
    received.length = 0;
    const { page, context, requested } = await open({ optOut: true, held: true });
    await startupStarted(page);
    await page.clock.runFor(8000);
    assert.deepEqual((await afterPageRequests(page, requested)).filter((p) => p.startsWith("/api/")), []);
    await closeContext(context);
  });

  it("asks before dropping typed feedback, sends it, and shows a failure with its text", async () => {
    received.length = 0;
    const { page, context } = await open({ lang: "en" });
    await page.click('[data-testid="open-feedback"]');
    await page.waitForSelector("[data-trvl-feedback] textarea");
    assert.equal(await page.isDisabled("[data-trvl-feedback] button:text-is(\"Send\")"), true);
    await page.fill("[data-trvl-feedback] textarea", "   ");
    assert.equal(await page.isDisabled("[data-trvl-feedback] button:text-is(\"Send\")"), true);
    await page.fill("[data-trvl-feedback] textarea", "The frame data of d/f+1 is wrong");
    await page.screenshot({ path: join(shots, "tekken8-feedback-en.png") });
    await page.keyboard.press("Escape");
    await page.waitForSelector("text=Stop writing this feedback?");
    await page.click('[data-testid="confirm-cancel"]');
    assert.equal(await page.inputValue("[data-trvl-feedback] textarea"), "The frame data of d/f+1 is wrong");

    feedbackAnswer = { status: 200, body: '{"ok":false}' };
    await page.click("[data-trvl-feedback] button:text-is(\"Send\")");
    await page.waitForSelector("text=Failed to send: Error: 送信に失敗しました");
    feedbackAnswer = { status: 200, body: '{"ok":true}' };
    await page.click("[data-trvl-feedback] button:text-is(\"Send\")");
    await page.waitForSelector("text=Thank you. Your feedback helps improve TORAVEL.");
    const sent = received.filter((r) => r.path === "/feedback").pop();
    assert.equal(sent.body.app, "TORAVEL");
    assert.equal(sent.body.message, "The frame data of d/f+1 is wrong");
    assert.match(sent.body.meta, /^userId: \w{8}\nver: 6\.2\.0\nn: 1\nua: /);
    assert.equal(await page.evaluate(() => localStorage.getItem("toravel.feedbackCount")), "1");
    await closeContext(context);
  });
});
