// Import boundaries of the pages (lib/README.md names the layers). A module imports only from its own
// layer or below; nothing imports in a circle, neither files nor folders. `npx depcruise app lib` checks
// files, `node scripts/folderCircles.mjs` folders (both run by scripts/test.d/30-pages.sh).

// Bottom to top. Folders of one layer may import each other; a layer may import every layer below it.
const layers = [
  { name: "platform", folders: ["lib/bridge", "lib/game", "lib/service", "lib/webapi"] },
  { name: "store", folders: ["lib/store"] },
  { name: "texts", folders: ["lib/texts"] },
  { name: "kit", folders: ["lib/frame"] },
  // The domain layer, bottom to top: each sub-layer may import the ones below it, never one above.
  // Reference data that reads no feature.
  { name: "domain-reference", folders: ["lib/events", "lib/framedata", "lib/releases"] },
  // Usage events, counters and reports: any feature above may send them; they name no feature.
  { name: "domain-telemetry", folders: ["lib/telemetry"] },
  // The user's own records and the live feeds, built on the reference data.
  { name: "domain-records", folders: ["lib/combos", "lib/matchlog", "lib/moveref", "lib/notes", "lib/practice", "lib/sheets", "lib/streams"] },
  // Sign-in and the per-user data-service clients; the records know nothing of who is signed in.
  { name: "domain-account", folders: ["lib/account"] },
  // What moves the records in and out under an account: the cloud backup, the results import.
  { name: "domain-sync", folders: ["lib/cloud", "lib/imports"] },
  // Features that ride on the account's sync: playtime totals, updates and what's new, community sharing.
  { name: "domain-shared", folders: ["lib/community", "lib/playtime", "lib/update"] },
  // Features made of others: the public page, the recap, clips adopted from community rows.
  { name: "domain-composed", folders: ["lib/clips", "lib/publicpage", "lib/recap"] },
  { name: "pages", folders: ["lib/broadcast", "lib/characters", "lib/clips/pages", "lib/combos/pages", "lib/community/pages", "lib/curation", "lib/drills", "lib/eventpages", "lib/home", "lib/log", "lib/moveref/pages", "lib/publicpage/page", "lib/recap/page", "lib/scan", "lib/settings", "lib/sheetpage"] },
  { name: "app", folders: ["app"] },
];

// Upward imports still in place, each with the reason it stays for now.
const exceptions = [
  {
    from: "lib/community/keyPoints.ts",
    to: "lib/characters/(localCharacters|rosters)\\.ts",
    reason: "key points name characters through the roster, which lives with the character pages until it moves down",
  },
  {
    from: "lib/clips/adoption.ts",
    to: "lib/characters/(localCharacters|rosters)\\.ts",
    reason: "an adopted clip goes to the local character of the roster entry, as key points do, through the roster that lives with the character pages",
  },
];

const escape = (s) => s.replace(/[.]/g, "\\.");
const under = (folders) => `^(${folders.map(escape).join("|")})/`;

// Files of a layer's folders that belong to a higher layer (a sub-folder placed higher up).
function pathsOf(index) {
  const own = layers[index].folders;
  const higher = layers.slice(index + 1).flatMap((l) => l.folders);
  const carved = higher.filter((h) => own.some((o) => h.startsWith(o + "/")));
  return { path: under(own), pathNot: carved.length ? [under(carved)] : [] };
}

function aboveOf(index) {
  const higher = layers.slice(index + 1).flatMap((l) => l.folders);
  return higher.length ? under(higher) : null;
}

const forbidden = [
  {
    name: "no-circular",
    severity: "error",
    comment: "A circle of imports has no bottom: one of its modules moves down or takes what it needs as an argument.",
    from: {},
    to: { circular: true },
  },
];

layers.forEach((layer, index) => {
  const above = aboveOf(index);
  if (!above) return;
  const from = pathsOf(index);
  const mine = exceptions.filter((e) => new RegExp(from.path).test(e.from) && !from.pathNot.some((p) => new RegExp(p).test(e.from)));
  const comment = `${layer.name} imports nothing of a higher layer: what it needs moves down, or the composition root hands it over.`;
  forbidden.push({
    name: `${layer.name}-imports-no-higher-layer`,
    severity: "error",
    comment,
    from: { path: from.path, pathNot: [...from.pathNot, ...mine.map((e) => `^${escape(e.from)}$`)] },
    to: { path: above },
  });
  for (const e of mine) {
    forbidden.push({
      name: `${layer.name}-imports-no-higher-layer`,
      severity: "error",
      comment: `${comment} Allowed for now: ${e.reason}.`,
      from: { path: `^${escape(e.from)}$` },
      to: { path: above, pathNot: [`^${e.to}$`] },
    });
  }
});

module.exports = {
  forbidden,
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "\\.css$" },
    tsConfig: { fileName: "tsconfig.json" },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".mjs", ".json"] },
  },
};

// The folder check (scripts/folderCircles.mjs) reads the same table; not enumerable, so the cruiser's
// own config schema does not see it.
Object.defineProperty(module.exports, "layers", { value: layers, enumerable: false });
