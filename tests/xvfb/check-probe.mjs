// Reads the one-app probe file written by the real windows and checks what the pages reported.
import { readFileSync } from "node:fs";

const [rc, file] = process.argv.slice(2);
const fail = (msg) => {
  console.error(`pages-in-window: ${msg}`);
  process.exit(1);
};
if (!file) fail("no probe file was written");
const lines = readFileSync(file, "utf8").split("\n").filter(Boolean);
const reports = new Map();
for (const line of lines) {
  const tab = line.indexOf("\t");
  reports.set(line.slice(0, tab), line.slice(tab + 1));
}
for (const label of ["main", "sf6"]) {
  if (!reports.has(label)) fail(`window ${label} did not report`);
  const r = JSON.parse(reports.get(label));
  if (r.flag !== true) fail(`${label}: the one-app flag is not set`);
  if (r.ipc !== true) fail(`${label}: the bridge object is missing`);
  if (r.title !== "TORAVEL — Matchup Notes for Tekken 8") fail(`${label}: unexpected title ${JSON.stringify(r.title)}`);
  if (!String(r.text).includes("TORAVEL")) fail(`${label}: the frame did not render (${JSON.stringify(r.text)})`);
  if (!r.gm || r.gm.oneApp !== true) fail(`${label}: get_game_mode gave ${JSON.stringify(r.gm)}`);
}
if (JSON.parse(reports.get("main")).origin === JSON.parse(reports.get("sf6")).origin) fail("both windows share one origin");
for (const who of ["sf6-ping", "main-ping", "main-bcast", "sf6-bcast"]) if (!reports.has(who)) fail(`no ${who} answer`);
if (rc !== "0") fail(`the application ended with ${rc}, not 0`);
console.log("pages-in-window: both windows rendered their build with the bridge");
