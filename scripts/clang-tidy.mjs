// clang-tidy over the native sources with the checks of .clang-tidy; any finding fails.
// A source already found clean, with the same text and the same project headers (followed through
// their own includes), is not checked again: tools/clang-tidy-clean.txt lists those, one
// "<hash> <path>" a line. A change to a source or to a header it reads brings it back into the run.
//   node scripts/clang-tidy.mjs <build dir with compile_commands.json> [--all] [--update] [-j N]
//     --all     check every source, clean list or not
//     --update  add the sources found clean in this run to the clean list (and drop gone ones)
//   CLANG_TIDY names another clang-tidy binary.
import { createHash } from "node:crypto";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, join, relative, resolve } from "node:path";
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const CLEAN_LIST = join(root, "tools", "clang-tidy-clean.txt");
const args = process.argv.slice(2);
const buildDir = args.find((a) => !a.startsWith("-") && args[args.indexOf(a) - 1] !== "-j");
if (!buildDir) {
  console.error("usage: node scripts/clang-tidy.mjs <build dir> [--all] [--update] [-j N]");
  process.exit(2);
}
const all = args.includes("--all");
const update = args.includes("--update");
const jobs = args.includes("-j") ? Number(args[args.indexOf("-j") + 1]) : availableParallelism();
const tidy = process.env.CLANG_TIDY ?? ["clang-tidy-14", "clang-tidy"].find((c) => existsSync(`/usr/bin/${c}`)) ?? "clang-tidy";

const commands = JSON.parse(readFileSync(join(buildDir, "compile_commands.json"), "utf8"));
const sources = [...new Set(commands.map((c) => resolve(c.directory, c.file)))]
  .filter((f) => f.startsWith(join(root, "src") + "/") && f.endsWith(".cpp"))
  .sort();

// The project headers a file reads, followed through their own includes: quoted includes are looked
// up beside the including file, then under src/.
const INCLUDE = /^\s*#\s*include\s+"([^"]+)"/gm;
const headerCache = new Map();
function projectIncludes(file, seen = new Set()) {
  let text;
  try {
    text = readFileSync(file, "utf8");
  } catch {
    return seen;
  }
  for (const m of text.matchAll(INCLUDE)) {
    const candidates = [resolve(dirname(file), m[1]), join(root, "src", m[1])];
    const found = candidates.find((c) => headerCache.get(c) ?? (headerCache.set(c, existsSync(c)), headerCache.get(c)));
    if (!found || seen.has(found)) continue;
    seen.add(found);
    projectIncludes(found, seen);
  }
  return seen;
}
function fingerprint(file) {
  const h = createHash("sha256");
  h.update(readFileSync(join(root, ".clang-tidy")));
  for (const f of [file, ...[...projectIncludes(file)].sort()]) {
    h.update(relative(root, f) + "\0");
    h.update(readFileSync(f));
  }
  return h.digest("hex").slice(0, 20);
}

const clean = new Map();
if (existsSync(CLEAN_LIST)) {
  for (const line of readFileSync(CLEAN_LIST, "utf8").split("\n")) {
    const [hash, path] = line.trim().split(/\s+/);
    if (hash && path && !hash.startsWith("#")) clean.set(path, hash);
  }
}
const prints = new Map(sources.map((f) => [relative(root, f), fingerprint(f)]));
const todo = [...prints].filter(([path, hash]) => all || clean.get(path) !== hash).map(([path]) => path);
console.log(`clang-tidy: ${todo.length} of ${sources.length} sources to check (${sources.length - todo.length} unchanged since found clean)`);

const failed = [];
const passed = [];
let next = 0;
async function worker() {
  while (next < todo.length) {
    const path = todo[next++];
    const out = await new Promise((done) => {
      const p = spawn(tidy, ["-p", buildDir, "--quiet", join(root, path)], { stdio: ["ignore", "pipe", "pipe"] });
      let text = "";
      p.stdout.on("data", (d) => (text += d));
      p.stderr.on("data", (d) => (text += d));
      p.on("close", (code) => done({ code, text }));
    });
    // Only findings are printed; clang-tidy's count of suppressed system-header warnings is not one.
    const findings = out.text.split("\n").filter((l) => !/^\d+ warnings? (and \d+ errors? )?generated\.$/.test(l.trim()) && !/^Suppressed \d+ warnings/.test(l) && !/^Use -header-filter/.test(l) && l.trim());
    if (out.code !== 0 || findings.some((l) => /(warning|error):/.test(l))) {
      failed.push(path);
      console.log(`== ${path}\n${findings.join("\n")}`);
    } else {
      passed.push(path);
    }
  }
}
await Promise.all(Array.from({ length: Math.max(1, Math.min(jobs, todo.length)) }, worker));

if (update) {
  for (const p of passed) clean.set(p, prints.get(p));
  for (const p of [...clean.keys()]) if (!prints.has(p)) clean.delete(p);
  const lines = [...clean].sort(([a], [b]) => a.localeCompare(b)).map(([p, h]) => `${h} ${p}`);
  writeFileSync(CLEAN_LIST, "# Sources clang-tidy found clean (scripts/clang-tidy.mjs --update): hash of the text and its project headers, path\n" + lines.join("\n") + "\n");
}
if (failed.length) {
  console.log(`clang-tidy: findings in ${failed.length} source(s): ${failed.join(", ")}`);
  process.exit(1);
}
console.log(`clang-tidy: ${passed.length} checked, no findings`);
