// Checks the record the scan-events fixture page kept in its stash file against what the scan
// thread must have sent for the versus frame (expected.json of toravel-test-scan-frames).
// Usage: node check-scan-events.mjs <record.json> <expected.json>
import { readFileSync } from "node:fs";

const [recordFile, expectedFile] = process.argv.slice(2);
const fail = (msg) => {
  console.error(`scan-events: ${msg}`);
  process.exit(1);
};
let record, expected;
try {
  record = JSON.parse(readFileSync(recordFile, "utf8"));
  expected = JSON.parse(readFileSync(expectedFile, "utf8"));
} catch (e) {
  fail(`unreadable input: ${e.message}`);
}
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const show = (v) => JSON.stringify(v);

if (!same(record.calls.set_auto_scan, { ok: null })) fail(`set_auto_scan answered ${show(record.calls.set_auto_scan)}`);
const events = record.events;
const of = (name) => events.filter((e) => e.name === name);
for (const e of events) if (e.event !== e.name) fail(`listener of ${e.name} got event ${show(e.event)}`);

// Presence: found, then lost when the window closed, and nothing else.
const status = of("scan-status").map((e) => e.payload);
if (!same(status, [true, false])) fail(`scan-status payloads ${show(status)}, not [true,false]`);

// One fire: the template lines as one JSON text, then the fired flags.
const ocr = of("ocr-result");
const fired = of("scan-fired");
if (ocr.length !== 1) fail(`${ocr.length} ocr-result events`);
if (fired.length !== 1) fail(`${fired.length} scan-fired events`);
if (typeof ocr[0].payload !== "string") fail(`ocr-result payload is not a text: ${show(ocr[0].payload)}`);
if (ocr[0].payload !== expected.ocrResult) fail(`ocr-result ${show(ocr[0].payload)}, not ${show(expected.ocrResult)}`);
const lines = JSON.parse(ocr[0].payload);
if (!Array.isArray(lines) || lines.length !== 1 || lines[0].length !== 2) fail(`ocr-result shape ${ocr[0].payload}`);
for (const [i, line] of lines[0].entries()) {
  if (!same(Object.keys(line), ["confidence", "h", "text", "w", "x", "y"])) fail(`ocr line keys ${show(Object.keys(line))}`);
  if (line.text !== expected.roster[i]) fail(`ocr line ${i} reads ${show(line.text)}, not ${show(expected.roster[i])}`);
}
const fp = fired[0].payload;
if (!same(Object.keys(fp ?? {}), ["low", "twin"]) || typeof fp.low !== "boolean" || !Array.isArray(fp.twin))
  fail(`scan-fired payload ${show(fp)}`);
if (!same(fp, expected.fired)) fail(`scan-fired ${show(fp)}, not ${show(expected.fired)}`);

// One name read of the batch of three frames, in the event form (no "at").
const names = of("player-names");
if (names.length !== 1) fail(`${names.length} player-names events`);
const pn = names[0].payload;
const keys = ["left", "right", "leftAll", "rightAll", "leftBy", "rightBy", "frames", "ms", "errors"];
if (!pn || typeof pn !== "object" || !same(Object.keys(pn), keys)) fail(`player-names keys ${show(pn && Object.keys(pn))}`);
if (pn.frames !== 3) fail(`player-names frames ${pn.frames}`);
for (const k of keys.filter((k) => k !== "frames" && k !== "ms"))
  if (!Array.isArray(pn[k]) || !pn[k].every((s) => typeof s === "string")) fail(`player-names ${k} is ${show(pn[k])}`);
// Each candidate carries its source tag.
if (pn.leftBy.length !== pn.leftAll.length || pn.rightBy.length !== pn.rightAll.length) fail("player-names tags do not match the candidates");
if (typeof pn.ms !== "number") fail(`player-names ms is ${show(pn.ms)}`);

// The order the scan thread sends them in.
const order = events.map((e) => e.name).join(" ");
if (order !== "scan-status ocr-result scan-fired player-names scan-status") fail(`event order: ${order}`);
console.log(`scan-events: ${order}`);
