// Where one sheet edit's time goes: the edit bench's pin toggle on the 20 x 10 sheet (or the empty
// one with EMPTY=1), ROUNDS times under the JavaScript profiler and the tracer. Prints the main
// thread's time per edit by step (script, style, layout, paint, layerize ...) and the busiest
// functions by self time.
//   npm run build && node bench/sheetpage/profileEdit.mjs
import { startHarness } from "../../tests/e2e/harness.mjs";
import { oneEdit, prepare } from "./editBench.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 10);
const h = await startHarness();
try {
  const s = await prepare(h, !process.env.EMPTY);
  // NAMES=1: counts the renders of every component by name over the timed edits.
  if (process.env.NAMES) {
    await s.context.addInitScript(() => {
      const hook = window.__REACT_DEVTOOLS_GLOBAL_HOOK__;
      const byName = (window.__byName = {});
      const visit = (fiber) => {
        for (let f = fiber; f; f = f.sibling) {
          const prev = f.alternate;
          const rendered = !prev || (f.flags & 1) !== 0;
          const type = f.type?.type ?? f.type;
          const name = typeof type === "function" ? type.displayName || type.name : null;
          if (rendered && name && window.__countNames) byName[name] = (byName[name] ?? 0) + 1;
          if (f.child && (!prev || f.child !== prev.child)) visit(f.child);
        }
      };
      const on = hook.onCommitFiberRoot;
      hook.onCommitFiberRoot = (id, root) => {
        on.call(hook, id, root);
        const top = root.current;
        if (top.child && (!top.alternate || top.child !== top.alternate.child)) visit(top.child);
      };
    });
    await s.page.reload();
    await s.page.waitForFunction(() => document.querySelectorAll('[data-testid="card-grid-plan"] [data-testid="card-line"]').length >= 200 && document.querySelector(".sp-line-su"), null, { polling: "raf" });
    await s.page.waitForTimeout(1500);
    await s.page.evaluate(() => (window.__countNames = true));
  }
  // CSS=... adds a style sheet first (to try what a rule changes).
  if (process.env.CSS) await s.page.addStyleTag({ content: process.env.CSS });
  for (let i = 0; i < 2; i++) await oneEdit(s.page, i);
  const cdp = await s.context.newCDPSession(s.page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
  const events = [];
  cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
  const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.start", { categories: process.env.CATS ?? "devtools.timeline,disabled-by-default-devtools.timeline,v8.execute", transferMode: "ReportEvents" });
  await cdp.send("Profiler.start");
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) rounds.push(await oneEdit(s.page, i + 2));
  const { profile } = await cdp.send("Profiler.stop");
  if (process.env.NAMES) {
    const names = await s.page.evaluate(() => window.__byName);
    console.log("renders per edit by component:");
    for (const [k, v] of Object.entries(names).sort((a, b) => b[1] - a[1])) console.log(`  ${(v / (ROUNDS + 2)).toFixed(1).padStart(6)} ${k}`);
  }
  await cdp.send("Tracing.end");
  await done;

  const main = events.find((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain" && events.some((x) => x.tid === e.tid && x.name === "Layerize"));
  const mine = events.filter((e) => main && e.tid === main.tid && e.pid === main.pid && (e.ph === "X" || /Invalidation/.test(e.name)));
  const per = (name) => mine.filter((e) => e.name === name).reduce((a, e) => a + e.dur / 1000, 0) / ROUNDS;
  console.log(`per edit, ${ROUNDS} rounds (drawn median ${rounds.map((r) => r.drawn).sort((a, b) => a - b)[ROUNDS >> 1].toFixed(1)} ms)`);
  for (const n of ["RunTask", "EventDispatch", "FunctionCall", "TimerFire", "FireAnimationFrame", "UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "UpdateLayer", "HitTest", "ParseHTML", "MajorGC", "MinorGC"]) {
    const v = per(n);
    if (v > 0.01) console.log(`  ${n.padEnd(20)} ${v.toFixed(2)} ms`);
  }
  const styles = mine.filter((e) => e.name === "UpdateLayoutTree");
  console.log(`  style recalcs per edit ${(styles.length / ROUNDS).toFixed(1)}, elements restyled per edit ${(styles.reduce((a, e) => a + (e.args?.elementCount ?? 0), 0) / ROUNDS).toFixed(0)}`);
  const layouts = mine.filter((e) => e.name === "Layout");
  console.log(`  layouts per edit ${(layouts.length / ROUNDS).toFixed(1)}, objects laid out per edit ${(layouts.reduce((a, e) => a + (e.args?.beginData?.dirtyObjects ?? 0), 0) / ROUNDS).toFixed(0)}`);

  // The steps from each click's dispatch to the end of the frame after it.
  const clicks = mine.filter((e) => e.name === "EventDispatch" && e.args?.data?.type === "click");
  const steps = new Map();
  for (const c of clicks) {
    const paint = mine.find((e) => e.name === "Layerize" && e.ts > c.ts);
    const end = paint ? paint.ts + paint.dur : c.ts + 60_000;
    for (const e of mine) {
      if (e.ts < c.ts || e.ts > end) continue;
      steps.set(e.name, (steps.get(e.name) ?? 0) + e.dur / 1000);
    }
    steps.set("(window)", (steps.get("(window)") ?? 0) + (end - c.ts) / 1000);
  }
  // DUMP=n: every step of the n-th timed click over 0.1 ms, in order (DUMPW=... characters of each step's data, 200 by default).
  if (process.env.DUMP) {
    const c = clicks[Number(process.env.DUMP)];
    const paint = mine.find((e) => e.name === "Layerize" && e.ts > c.ts);
    for (const e of mine) if (e.ts >= c.ts && e.ts <= paint.ts + paint.dur && (e.dur > 100 || /Invalidation/.test(e.name))) console.log(`  +${((e.ts - c.ts) / 1000).toFixed(1)} ${e.name} ${(e.dur / 1000).toFixed(2)} ${JSON.stringify(e.args?.data ?? e.args ?? {}).slice(0, Number(process.env.DUMPW ?? 200))}`);
  }
  console.log(`from the click to the next frame's layerize, per edit (${clicks.length} clicks):`);
  for (const [k, v] of [...steps.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`  ${k.padEnd(28)} ${(v / Math.max(1, clicks.length)).toFixed(2)} ms`);

  // Self time by function from the samples.
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const dts = profile.timeDeltas;
  profile.samples.forEach((id, i) => {
    const n = byId.get(id);
    const f = n.callFrame;
    if (f.functionName === "(idle)" || f.functionName === "(program)") return;
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (dts[i + 1] ?? 0) / 1000);
  });
  // Inclusive time of the call tree inside the click windows (TREE=1): where the edit's script goes.
  if (process.env.TREE) {
    const windows = clicks.map((c) => {
      const paint = mine.find((e) => e.name === "Layerize" && e.ts > c.ts);
      return [c.ts, paint ? paint.ts : c.ts + 60_000];
    });
    const parent = new Map();
    for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
    const incl = new Map();
    let t = profile.startTime;
    let inWin = 0;
    profile.samples.forEach((id, i) => {
      t += dts[i] ?? 0;
      if (!windows.some(([a, b]) => t >= a && t <= b)) return;
      inWin++;
      const dt = (dts[i + 1] ?? 0) / 1000;
      for (let n = id; n !== undefined; n = parent.get(n)) incl.set(n, (incl.get(n) ?? 0) + dt);
    });
    console.log(`samples in the click windows: ${inWin}`);
    const min = Number(process.env.TREE) * ROUNDS;
    // A function calling itself is shown once, its calls' children under it.
    const walk = (id, depth, parentName) => {
      const n = byId.get(id);
      const v = incl.get(id) ?? 0;
      if (v < min) return;
      const f = n.callFrame;
      const name = `${f.functionName || "(anon)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
      const same = name === parentName || (parentName?.startsWith("commitMutationEffectsOnFiber") && name.startsWith("recursivelyTraverseMutationEffects")) || (parentName?.startsWith("recursivelyTraverseMutationEffects") && name.startsWith("commitMutationEffectsOnFiber"));
      if (!same) console.log(`${"  ".repeat(depth)}${(v / ROUNDS).toFixed(2)} ${name}`);
      for (const c of n.children ?? []) walk(c, same ? depth : depth + 1, same ? parentName : name);
    };
    walk(profile.nodes[0].id, 0, null);
  }
  const top = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, Number(process.env.TOP ?? 40));
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  console.log(`script self time per edit ${(total / ROUNDS).toFixed(2)} ms; busiest functions (ms per edit):`);
  for (const [k, v] of top) console.log(`  ${(v / ROUNDS).toFixed(2).padStart(6)}  ${k}`);
  await s.context.close();
} finally {
  await h.close();
}
