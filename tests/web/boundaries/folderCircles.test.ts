// The folder circle check over small cruise results: circles the file check cannot see fail, chains
// and the listed known circles pass, and a listed sub-folder counts as a folder of its own.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";

const dir = mkdtempSync(join(tmpdir(), "folder-circles-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** Runs the check over modules given as "from → to" imports between files. */
function check(imports: string[]): { code: number | null; out: string } {
  const deps = new Map<string, string[]>();
  for (const line of imports) {
    const [from, to] = line.split(" → ");
    deps.set(from, [...(deps.get(from) ?? []), to]);
    if (!deps.has(to)) deps.set(to, []);
  }
  const modules = [...deps].map(([source, tos]) => ({ source, dependencies: tos.map((resolved) => ({ resolved })) }));
  const file = join(dir, `cruise-${Math.random().toString(36).slice(2)}.json`);
  writeFileSync(file, JSON.stringify({ modules }));
  const r = spawnSync(process.execPath, ["scripts/folderCircles.mjs", file], { encoding: "utf8" });
  return { code: r.status, out: r.stdout + r.stderr };
}

describe("the folder circle check", () => {
  it.each([
    {
      what: "two folders importing each other through different files",
      imports: ["lib/account/a.ts → lib/cloud/c.ts", "lib/cloud/d.ts → lib/account/b.ts"],
      names: ["lib/account → lib/cloud → lib/account", "lib/cloud/d.ts → lib/account/b.ts"],
    },
    {
      what: "a circle through three folders",
      imports: ["lib/events/a.ts → lib/streams/b.ts", "lib/streams/c.ts → lib/telemetry/d.ts", "lib/telemetry/e.ts → lib/events/f.ts"],
      names: ["lib/events → lib/streams → lib/telemetry → lib/events"],
    },
    {
      what: "a listed sub-folder and its parent folder",
      imports: ["lib/clips/pages/a.tsx → lib/clips/b.ts", "lib/clips/c.ts → lib/clips/pages/d.tsx"],
      names: ["lib/clips → lib/clips/pages → lib/clips"],
    },
    {
      what: "a folder joining a known circle",
      imports: ["lib/bridge/a.ts → lib/game/b.ts", "lib/game/c.ts → lib/bridge/d.ts", "lib/game/e.ts → lib/service/f.ts", "lib/service/g.ts → lib/bridge/h.ts"],
      names: ["lib/bridge", "lib/game", "lib/service"],
    },
  ])("fails on $what and names the imports that close it", ({ imports, names }) => {
    const r = check(imports);
    expect(r.code).toBe(1);
    for (const n of names) expect(r.out).toContain(n);
  });

  it.each([
    { what: "a chain of folders", imports: ["lib/cloud/a.ts → lib/account/b.ts", "lib/account/c.ts → lib/telemetry/d.ts", "lib/cloud/e.ts → lib/telemetry/f.ts"] },
    { what: "imports inside one folder in a circle (the file check's to find)", imports: ["lib/notes/a.ts → lib/notes/b.ts", "lib/notes/b.ts → lib/notes/a.ts"] },
    { what: "a known circle", imports: ["lib/bridge/a.ts → lib/game/b.ts", "lib/game/c.ts → lib/bridge/d.ts"] },
    { what: "imports of files outside the listed folders", imports: ["lib/cloud/a.ts → node_modules/x/index.js", "lib/cloud/a.ts → tests/web/x.ts", "tests/web/x.ts → lib/cloud/a.ts"] },
  ])("passes $what", ({ imports }) => {
    const r = check(imports);
    expect(r.out).toContain("no folder circles");
    expect(r.code).toBe(0);
  });
});
