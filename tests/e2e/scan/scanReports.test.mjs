// The scan handler's reports as the desktop pages send them, in both builds: with a feedback endpoint
// (the test application pointed at a loopback stand-in) the scan-miss, answer, side-swap, correction,
// capture-fallback and capture-dead reports arrive there and the miss toasts say they were sent; the
// release exports, built without an endpoint, send nothing and keep the toasts short.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { closeContext, startHarness, until } from "../harness.mjs";
import { loadTs } from "../log/loadTs.mjs";
import { servePagesApp } from "../pagesapp/serve.mjs";

let h;
let texts;
let names;
const apps = {};
let feedback;

/** A stand-in of the feedback endpoint: remembers every posted body and answers {ok: true}. */
function startFeedback() {
  const bodies = [];
  const server = createServer((req, res) => {
    let text = "";
    req.on("data", (c) => (text += c));
    req.on("end", () => {
      if (req.method === "POST") {
        try {
          bodies.push(JSON.parse(text));
        } catch {
          bodies.push({ unparsed: text });
        }
      }
      res.writeHead(200, { "Access-Control-Allow-Origin": "*", "Content-Type": "application/json" });
      res.end(JSON.stringify({ ok: true }));
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}/exec`,
        origin: `http://127.0.0.1:${server.address().port}`,
        bodies,
        close: () => new Promise((r) => server.close(r)),
      }),
    ),
  );
}

before(async () => {
  h = await startHarness();
  [texts, names, feedback, apps.tekken8, apps.sf6] = await Promise.all([
    loadTs("lib/texts/texts.ts"),
    loadTs("lib/characters/rosters.ts"),
    startFeedback(),
    servePagesApp("tekken8", ["sheet"]),
    servePagesApp("sf6", ["sheet"]),
  ]);
  h.allowOrigin(feedback.origin);
  h.allowOrigin(apps.tekken8.origin);
  h.allowOrigin(apps.sf6.origin);
});
after(async () => {
  await h?.close();
  await apps.tekken8?.close();
  await apps.sf6?.close();
  await feedback?.close();
});

const line = (text, x) => ({ text, x, y: 0.1, w: 0.12, h: 0.05, confidence: 1 });
const CAST = { tekken8: { your: "KING", opp: "KAZUYA", other: "Jin" }, sf6: { your: "RYU", opp: "KEN", other: "Luke" } };
const toast = '[data-testid="toast"]';
const dispatch = (page, name, payload) => page.evaluate(([n, p]) => window.__toravelDispatch(n, JSON.stringify(p)), [name, payload]);
const picked = (page, role, nameEn) => page.evaluate(([role, nameEn]) => window.dispatchEvent(new CustomEvent("toravel:char-picked", { detail: { role, nameEn } })), [role, nameEn]);
const title = (cap) => cap.charAt(0) + cap.slice(1).toLowerCase();
const typeOf = (body) => /^type: (.+)$/m.exec(body.meta ?? "")?.[1] ?? null;

async function open(origin, withEndpoint) {
  const { page, context, errors } = await h.newPage({
    origin,
    shell: {},
    init: {
      fn: (fb) => {
        if (sessionStorage.getItem("sr.init")) return;
        sessionStorage.setItem("sr.init", "1");
        localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: "ja", residencyIntroSeenV1: true }));
        if (fb) localStorage.setItem("pp.feedback", fb);
      },
      arg: withEndpoint ? feedback.url : "",
    },
  });
  await page.goto(origin + "/");
  await page.waitForFunction(() => window.__fakeShell.listenerCount("ocr-result") > 0 && window.__fakeShell.listenerCount("capture-dead") > 0);
  return { page, context, errors };
}

for (const build of ["tekken8", "sf6"]) {
  describe(`scan reports of the ${build} build`, () => {
    it("sends every kind of report to the feedback endpoint and says so in the miss toasts", async () => {
      feedback.bodies.length = 0;
      const cast = CAST[build];
      const { page, context, errors } = await open(apps[build].origin, true);
      const missAuto = texts.lookupText("scan.missAuto", "ja");

      // A versus screen of which only the left side was read.
      await dispatch(page, "scan-miss", JSON.stringify({ src: "auto", data: { sides: [{ side: "L", pass: true, pick: title(cast.your) }, { side: "R", pass: false }] } }));
      await until("the scan-miss report", () => feedback.bodies.some((b) => typeOf(b) === "scan-miss"));
      const miss = feedback.bodies.find((b) => typeOf(b) === "scan-miss");
      assert.equal(miss.app, build === "sf6" ? "TORAVEL for SF6" : "TORAVEL");
      assert.match(miss.message, /^マッチスキャン読み取りミスの解析データ（自動送信）\n\{/);
      assert.match(miss.meta, /^n: 1$/m);
      await page.waitForFunction((t) => document.querySelector('[data-testid="toast"]')?.textContent.includes(t), missAuto);
      const missText = await page.textContent(toast);
      assert.ok(missText.startsWith(texts.lookupText("scan.missOneSide", "ja").replace("{name}", names.characterLabel(title(cast.your), "ja", build))), missText);

      // The player then picks the opponent the scan missed: the answer to that miss.
      await page.evaluate(() => history.pushState({}, "", "/sheet"));
      await picked(page, "opponent", title(cast.opp));
      await until("the scan-answer report", () => feedback.bodies.some((b) => typeOf(b) === "scan-answer"));
      const answer = JSON.parse(feedback.bodies.find((b) => typeOf(b) === "scan-answer").message.split("\n").slice(1).join("\n"));
      assert.deepEqual(answer.answer, { side: "R", role: "opponent", en: title(cast.opp), read: { side: "L", en: title(cast.your) } });

      // A read versus screen, corrected to the other side's character: a side-swap candidate.
      await dispatch(page, "ocr-result", [[line(cast.your, 0.06), line(cast.opp, 0.8)]]);
      await page.waitForURL(/\/sheet\?your=/);
      await picked(page, "opponent", title(cast.your));
      await until("the scan-sideswap report", () => feedback.bodies.some((b) => typeOf(b) === "scan-sideswap"));

      // Read again, corrected to a third character: a correction.
      await dispatch(page, "ocr-result", [[line(cast.your, 0.06), line(cast.opp, 0.8)]]);
      await until("the second opening", () => page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "scan_trace").length >= 2));
      await picked(page, "opponent", cast.other);
      await until("the scan-correct report", () => feedback.bodies.some((b) => typeOf(b) === "scan-correct"));
      const correct = JSON.parse(feedback.bodies.find((b) => typeOf(b) === "scan-correct").message.split("\n").slice(1).join("\n"));
      assert.deepEqual(correct.correct, { role: "opponent", from: title(cast.opp), to: cast.other, toScore: null, fromScore: null });

      // Capture trouble: the fallback quietly, the dead capture with its toast.
      await dispatch(page, "capture-fallback", JSON.stringify({ why: "wgc-fail" }));
      await until("the capture-fallback report", () => feedback.bodies.some((b) => typeOf(b) === "capture-fallback"));
      await dispatch(page, "capture-dead", JSON.stringify({ why: "all-black" }));
      await until("the capture-dead report", () => feedback.bodies.some((b) => typeOf(b) === "capture-dead"));
      const dead = feedback.bodies.find((b) => typeOf(b) === "capture-dead");
      assert.equal(dead.message, '撮影が通らずマッチスキャンが止まっている端末の通知（自動送信）\n{"why":"all-black"}');
      await page.waitForFunction((t) => document.querySelector('[data-testid="toast"]')?.textContent === t, texts.lookupText("scan.captureDead", "ja") + missAuto);

      assert.deepEqual(feedback.bodies.map(typeOf), ["scan-miss", "scan-answer", "scan-sideswap", "scan-correct", "capture-fallback", "capture-dead"]);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("sends nothing from the release export, which has no feedback endpoint", async () => {
      feedback.bodies.length = 0;
      const outsideBefore = h.outside.length;
      const { page, context, errors } = await open(h.origins[build], false);
      await dispatch(page, "scan-miss", JSON.stringify({ data: { sides: [{ side: "L", pass: false }, { side: "R", pass: false }] } }));
      await dispatch(page, "capture-dead", JSON.stringify({ why: "all-black" }));
      await page.waitForFunction((t) => document.querySelector('[data-testid="toast"]')?.textContent === t, texts.lookupText("scan.captureDead", "ja"));
      assert.deepEqual(feedback.bodies, []);
      assert.deepEqual(h.outside.slice(outsideBefore), []);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });
}
