// The kill test's bookkeeping (kill_test.sh):
//   plan <seed> <rounds>          one line per round: "<ms before the kill> <program|tree>"
//   files <folder>...             every state file in the folders parses (JSON, or one line of text
//                                 for the .txt ones); temp files of the atomic writer are skipped
//   stale <pid> <folder>...       the atomic writer's temp files in the folders (WebKit's own left
//                                 out) not named for the program running as <pid>: what writes cut
//                                 short by earlier kills left; prints the count, lists them on stderr
//   round <state.json> <killed> <next>  adds what the killed round's page reported saved, then
//                                 checks the store the next start's page found against all of it
//   summary <state.json>          the totals
//   evidence <appdata> <out.json> keeps what the native side held of the settings at a kill (the
//                                 durable copies of both windows, the shared display name), for
//                                 the report of a lost setting
// The state file holds what was reported saved so far and the counts.
import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [cmd, ...args] = process.argv.slice(2);

// The same small generator as the probe's (mulberry32).
function generator(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

if (cmd === "plan") {
  const [seed, rounds] = args.map(Number);
  const random = generator(seed);
  const lines = [];
  for (let r = 1; r <= rounds; r++) {
    // Mostly while the writes run, now and then right at their start.
    const ms = random() < 0.15 ? Math.floor(random() * 300) : Math.floor(300 + random() * 2700);
    lines.push(`${ms} ${random() < 0.5 ? "program" : "tree"} ${Math.floor(random() * 2 ** 31)}`);
  }
  console.log(lines.join("\n"));
  process.exit(0);
}

if (cmd === "files") {
  const problems = [];
  const walk = (dir) => {
    if (!existsSync(dir)) return;
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const st = statSync(path);
      // WebKit's own folders are its business: the store's check reads them through the page.
      if (st.isDirectory()) {
        if (name !== "webview") walk(path);
        continue;
      }
      if (name.includes(".tmp-")) continue;
      const text = readFileSync(path, "utf8");
      if (name.endsWith(".json")) {
        try {
          JSON.parse(text);
        } catch (e) {
          problems.push(`${path} does not parse: ${e.message}`);
        }
      } else if (name.endsWith(".jsonl")) {
        text.split("\n").filter(Boolean).forEach((line, i) => {
          try {
            JSON.parse(line);
          } catch {
            // Only the last line may be cut short by a kill: the next append starts a new line.
            if (i !== text.split("\n").filter(Boolean).length - 1) problems.push(`${path}: line ${i + 1} does not parse`);
          }
        });
      }
    }
  };
  for (const dir of args) walk(dir);
  for (const p of problems) console.error(`kill-test: ${p}`);
  process.exit(problems.length ? 1 : 0);
}

if (cmd === "stale") {
  const [pid, ...dirs] = args;
  // write_file_atomic's temp name: "<target>.tmp-<pid>-<16 hex digits>".
  const pattern = /^.+\.tmp-(\d+)-[0-9a-f]{16}$/;
  const found = [];
  const walk = (dir) => {
    if (!existsSync(dir)) return;
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const st = statSync(path, { throwIfNoEntry: false });
      if (!st) continue;  // a write of the running program renamed it meanwhile
      if (st.isDirectory()) {
        if (name !== "webview") walk(path);
        continue;
      }
      const m = pattern.exec(name);
      if (m && m[1] !== pid) found.push(path);
    }
  };
  for (const dir of dirs) walk(dir);
  for (const p of found) console.error(`kill-test: left by an earlier run: ${p}`);
  console.log(found.length);
  process.exit(0);
}

if (cmd === "evidence") {
  const [appdata, out] = args;
  const read = (path) => {
    try {
      return JSON.parse(readFileSync(path, "utf8"));
    } catch {
      return null;
    }
  };
  const settingsOf = (entry) => {
    if (!entry || typeof entry.v !== "string") return entry;
    try {
      const v = JSON.parse(entry.v);
      return { n: entry.n, name: v.displayName ?? null, at: v.settingsUpdatedAt ?? null };
    } catch {
      return { n: entry.n, unparsable: true };
    }
  };
  const shared = read(join(appdata, "shared-store.json"));
  writeFileSync(
    out,
    JSON.stringify({
      main: settingsOf(read(join(appdata, "pageStore", "main", "toravel.settings.v1.json"))),
      sf6: settingsOf(read(join(appdata, "pageStore", "sf6", "toravel.settings.v1.json"))),
      shared: shared ? (shared["toravel.displayName"] ?? null) : null,
    }),
  );
  process.exit(0);
}

const load = (file) => (existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : null);
const emptyState = () => ({
  rounds: 0,
  saved: { match: [], memo: [], note: [], check: [], setting: [] },
  scanSaved: [],
  pending: [],
  last: { memo: null, setting: null },
  writes: 0,
  killsDuringWrites: 0,
  lost: 0,
  lostIds: [],
});

// "r3n12" → [3, 12], for ordering the value writes.
const order = (id) => (typeof id === "string" && /^r(\d+)n(\d+)$/.test(id) ? id.slice(1).split("n").map(Number) : null);
const later = (a, b) => {
  const x = order(a);
  const y = order(b);
  if (!x) return false;
  if (!y) return true;
  return x[0] !== y[0] ? x[0] > y[0] : x[1] > y[1];
};

if (cmd === "round") {
  // <state.json> <ledger of the round that was killed> <ledger of the start after it> [evidence]
  const [stateFile, killedFile, nextFile, evidenceFile] = args;
  const state = load(stateFile) ?? emptyState();
  const killed = load(killedFile);
  const next = load(nextFile);
  const problems = [];
  const round = state.rounds + 1;
  if (!killed || killed.round !== round) problems.push(`the ledger of round ${round} is ${killed ? `of round ${killed.round}` : "missing"}`);
  if (!next || next.round !== round + 1) problems.push(`the ledger of the start after it is ${next ? `of round ${next.round}` : "missing"}`);
  if (problems.length) {
    for (const p of problems) console.error(`kill-test: ${p}`);
    process.exit(1);
  }
  // What the killed round's page reported saved.
  for (const s of killed.saved ?? []) {
    if (s.kind === "memo" || s.kind === "setting") {
      if (later(s.id, state.last[s.kind])) state.last[s.kind] = s.id;
    } else state.saved[s.kind].push(s.id);
  }
  for (const id of killed.scanSaved ?? []) if (!state.scanSaved.includes(id)) state.scanSaved.push(id);
  // The write under way at the kill: the store may hold it or not.
  if (killed.pending) {
    state.pending.push(killed.pending);
    state.killsDuringWrites += 1;
  }
  state.rounds = round;
  state.writes += killed.writes ?? 0;

  // What the next start's page found in the store.
  const c = next.check;
  if (!c) problems.push("the page never read the store");
  else {
    if (c.unparsable.length) problems.push(`keys that do not parse: ${c.unparsable.join(", ")}`);
    if (!(c.rendered > 0)) problems.push("the page showed no text");
    const lostHere = [];
    const have = { match: new Set(c.matches), note: new Set(c.notes), check: new Set(c.checks) };
    for (const kind of ["match", "note", "check"])
      for (const id of state.saved[kind]) if (!have[kind].has(id)) lostHere.push(`${kind} ${id}`);
    for (const id of state.scanSaved) if (!have.match.has(id)) lostHere.push(`scanned match ${id}`);
    // A value kind holds the last saved value, or a later one whose write was under way.
    for (const [kind, value] of [["memo", c.memo], ["setting", c.setting]]) {
      const want = state.last[kind];
      if (want === null || value === want) continue;
      if (later(value, want) && state.pending.some((p) => p.kind === kind && p.id === value)) continue;
      lostHere.push(`${kind} ${want} (found ${JSON.stringify(value)})`);
    }
    state.lost += lostHere.length;
    state.lostIds.push(...lostHere.map((l) => `round ${round}: ${l}`));
    if (lostHere.length) {
      problems.push(`lost what the page reported saved: ${lostHere.join(", ")}`);
      // What each side held: the killed round's settings writes (who made them), the shared
      // display name as this window heard it, the native copies at the kill, and the next start's
      // storage before and after the store's restore.
      const d = killed.diag ?? {};
      console.error(`kill-test: round ${round} document ${d.doc}, its settings writes (last 16):`);
      for (const e of (d.trace ?? []).slice(-16)) console.error(`  ${JSON.stringify(e)}`);
      console.error(`kill-test: round ${round} shared display name heard: ${JSON.stringify((d.shared ?? []).slice(-8))}`);
      if (evidenceFile && existsSync(evidenceFile)) console.error(`kill-test: at the kill: ${readFileSync(evidenceFile, "utf8")}`);
      const e = next.diag ?? {};
      console.error(`kill-test: next start: copy ${JSON.stringify(e.copy)}, storage before ${JSON.stringify(e.pre)}, after ${JSON.stringify(e.post)}`);
      console.error(`kill-test: next start's settings writes: ${JSON.stringify((e.trace ?? []).slice(0, 8))}`);
      state.lostDetail = (state.lostDetail ?? []).concat([{ round, lost: lostHere, killed: d, next: e }]);
    }
    // A pending write that made it in is the value to keep from now on.
    for (const [kind, value] of [["memo", c.memo], ["setting", c.setting]])
      if (later(value, state.last[kind])) state.last[kind] = value;
  }
  writeFileSync(stateFile, JSON.stringify(state));
  for (const p of problems) console.error(`kill-test: round ${round}: ${p}`);
  process.exit(problems.length ? 1 : 0);
}

if (cmd === "summary") {
  const state = load(args[0]) ?? emptyState();
  const savedCount = Object.values(state.saved).reduce((n, l) => n + l.length, 0) + state.scanSaved.length;
  console.log(
    `kill-test: ${state.rounds} rounds, ${state.writes} writes reported saved (${savedCount} records kept, ` +
      `${state.scanSaved.length} of them match records from the scan), ${state.killsDuringWrites} kills during a write, ` +
      `${state.lost} lost`,
  );
  process.exit(0);
}

console.error("usage: check-kill.mjs plan|files|round|summary ...");
process.exit(2);
