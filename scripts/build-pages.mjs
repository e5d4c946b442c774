// Builds both exports of the pages: out/ (TEKKEN 8) and out-sf6/ (Street Fighter 6).
// Each route folder gets its own index.html and the root a 404.html. The frame renders on the
// client (it depends on the stored settings), but each route's document carries the frame's
// header as a fresh load first draws it (app/frame/frameShell.tsx): the document paints it as it
// is parsed, and the mount replaces it with the same boxes.
import { build, createServer } from "vite";
import { copyFileSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, relative, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");

// The (dev) route group is for development runs only: the export has no folder for its routes,
// so they are answered by 404.html.
function routeFolders(dir, found = []) {
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) {
      if (name !== "(dev)") routeFolders(full, found);
    } else if (name === "page.tsx") found.push(relative(join(root, "app"), dir));
  }
  return found;
}

// The glyphs every first screen draws in the default language (Japanese): Latin letters and
// digits, kana and the ideographic comma. The page font's subsets that hold them are preloaded
// from the head, so they are on their way with the main script instead of being asked for only
// once the style sheet applies and the first text is laid out.
const FIRST_SCREEN_GLYPHS = ["A", "0", "あ", "ア", "、"];
const FIRST_SCREEN_FONT = "Noto Sans JP Variable";

// A unicode-range part: U+41, U+41-5A, or with wildcards, U+4?? (U+400-4FF).
function inRange(range, code) {
  return range.split(",").some((part) => {
    const [a, b] = part.trim().replace(/^U\+/i, "").split("-");
    const lo = parseInt(a.replaceAll("?", "0"), 16);
    const hi = parseInt((b ?? a).replaceAll("?", "F"), 16);
    return code >= lo && code <= hi;
  });
}

/**
 * The font files of `family` in the built style sheets that draw the glyphs: for each glyph the
 * last face whose unicode-range holds it, the face the browser asks for.
 */
export function fontFilesFor(cssTexts, family, glyphs) {
  const faces = [];
  for (const css of cssTexts) {
    for (const face of css.match(/@font-face\s*\{[^}]*\}/g) ?? []) {
      const fam = /font-family:\s*["']?([^;"'}]+)/.exec(face)?.[1].trim();
      const url = /url\(\s*["']?([^)"']+\.woff2)/.exec(face)?.[1];
      const range = /unicode-range:\s*([^;}]+)/.exec(face)?.[1] ?? "U+0-10FFFF";
      if (fam === family && url) faces.push({ url, range });
    }
  }
  const files = new Set();
  for (const g of glyphs) {
    const face = faces.findLast((f) => inRange(f.range, g.codePointAt(0)));
    if (face) files.add(face.url);
  }
  return [...files];
}

/** The chunks a page's chunk needs before it runs (its own and its static imports), less the entry's. */
function pageFiles(bundle, pageChunk, entry) {
  const js = new Set();
  const css = new Set();
  const walk = (chunk) => {
    if (!chunk || chunk === entry || js.has(chunk.fileName)) return;
    js.add(chunk.fileName);
    for (const c of chunk.viteMetadata?.importedCss ?? []) css.add(c);
    for (const name of chunk.imports) walk(bundle.get(name));
  };
  walk(pageChunk);
  return { js: [...js], css: [...css] };
}

/**
 * The head links of one route's document: the first screen's font subsets, and the route's page
 * chunk with what it imports and its style sheets, fetched beside the main script (the frame
 * renders the first time once the page's chunk is in).
 */
function headLinks(fonts, files) {
  return [
    ...fonts.map((f) => `<link rel="preload" href="${f}" as="font" type="font/woff2" crossorigin />`),
    ...(files?.css ?? []).map((f) => `<link rel="preload" href="/${f}" as="style" crossorigin />`),
    ...(files?.js ?? []).map((f) => `<link rel="modulepreload" crossorigin href="/${f}" />`),
  ]
    .map((l) => "    " + l + "\n")
    .join("");
}

const withLinks = (html, links) => html.replace("  </head>", links + "  </head>");

/**
 * The head script that starts fetching the texts of the language the stored settings choose
 * (Japanese when none), beside the main script instead of once it has run.
 */
function langPreload(bundle) {
  const files = {};
  for (const c of bundle.values()) {
    const lang = c.type === "chunk" && /^\0virtual:toravel-texts\/(ja|en|ko)$/.exec(c.facadeModuleId ?? "")?.[1];
    if (lang) files[lang] = "/" + c.fileName;
  }
  if (Object.keys(files).length !== 3) throw new Error("pages: the build made no texts module for some language");
  const js =
    `(function(){var f=${JSON.stringify(files)},l="ja";` +
    `try{var s=JSON.parse(localStorage.getItem(${JSON.stringify(SETTINGS_KEY)})||"{}");if(f.hasOwnProperty(s.lang))l=s.lang}catch(e){}` +
    `var k=document.createElement("link");k.rel="modulepreload";k.crossOrigin="";k.href=f[l];document.head.appendChild(k)})()`;
  return `    <script>${js}${SHELL_PICK}</script>\n    <style>${SHELL_CSS}</style>\n`;
}
const SETTINGS_KEY = "toravel.settings.v1";

// The frame's shell: one copy of the header for each language and host (a browser, or the desktop
// window, whose header has the game switch), of which the head script shows the one of the stored
// language (the value picked from the three known ones, never written into the markup) and of the
// window the page runs in. Should the scripts fail before the frame mounts (a script that cannot
// load, an error before the first render), the shell goes, so no dead header stays on screen.
const LANGS = ["ja", "en", "ko"];
const HOSTS = ["web", "app"];
const VARIANTS = LANGS.flatMap((l) => HOSTS.map((h) => `${l}-${h}`));
const SHELL_PICK =
  `;(function(){var l="ja",d=document.documentElement;` +
  `try{var s=JSON.parse(localStorage.getItem(${JSON.stringify(SETTINGS_KEY)})||"{}");if(${JSON.stringify(LANGS)}.indexOf(s.lang)>=0)l=s.lang}catch(e){}` +
  `d.lang=l;d.setAttribute("data-shell",l+(window.__TORAVEL_ONE_APP__===true?"-app":"-web"));` +
  `var x=function(e){if(e.type==="error"&&!(e instanceof ErrorEvent)&&!(e.target&&e.target.tagName==="SCRIPT"))return;` +
  `var s=document.querySelectorAll(".trvl-shell");for(var i=0;i<s.length;i++)s[i].remove()};` +
  `addEventListener("error",x,true);addEventListener("unhandledrejection",x)})()`;
const SHELL_CSS =
  ".trvl-shell{display:none}" + VARIANTS.map((v) => `html[data-shell=${v}] .trvl-shell[data-v~=${v}]`).join(",") + "{display:block}";

/** The shell markup of a route's path: each distinct header once, named by the variants that show it. */
async function shellOf(render, path) {
  const byMarkup = new Map();
  for (const lang of LANGS) {
    for (const host of HOSTS) {
      const html = await render(path, lang, host);
      if (!html) continue;
      byMarkup.set(html, [...(byMarkup.get(html) ?? []), `${lang}-${host}`]);
    }
  }
  return [...byMarkup]
    .map(([html, variants]) => `<div class="trvl-shell" data-v="${variants.join(" ")}" aria-hidden="true" inert>${html}</div>`)
    .join("");
}

const withShell = (html, shell) => {
  const root = '<div id="root"></div>';
  if (!html.includes(root)) throw new Error("pages: index.html has no empty root element to put the shell in");
  return html.replace(root, () => `<div id="root">${shell}</div>`);
};

const only = process.argv[2];
const games = only ? [only] : ["tekken8", "sf6"];
for (const game of games) {
  const outDir = join(root, game === "sf6" ? "out-sf6" : "out");
  const built = await build({ root, configFile: join(root, "vite.config.ts"), mode: game, logLevel: "warn" });
  const bundle = new Map((Array.isArray(built) ? built : [built]).flatMap((o) => o.output).map((c) => [c.fileName, c]));
  const entry = [...bundle.values()].find((c) => c.type === "chunk" && c.isEntry);
  const pageChunkOf = (folder) =>
    [...bundle.values()].find((c) => c.type === "chunk" && c.facadeModuleId === join(root, "app", folder, "page.tsx"));
  const cssTexts = [...bundle.values()].filter((c) => c.type === "asset" && c.fileName.endsWith(".css")).map((c) => String(c.source));
  const fonts = fontFilesFor(cssTexts, FIRST_SCREEN_FONT, FIRST_SCREEN_GLYPHS);
  // The frame's header rendered by the build's own modules (a server-side load of the same sources).
  const ssr = await createServer({
    root,
    configFile: join(root, "vite.config.ts"),
    mode: game,
    appType: "custom",
    server: { middlewareMode: true, hmr: false, ws: false },
    logLevel: "warn",
  });
  const { headerShell } = await ssr.ssrLoadModule("/app/frame/frameShell.tsx");
  const index = join(outDir, "index.html");
  // First in the head: a script after a style sheet would wait for the sheet before it runs.
  const page = readFileSync(index, "utf8");
  const shell = page.replace(/<meta charset="utf-8" \/>\n/, (meta) => meta + langPreload(bundle));
  if (shell === page) throw new Error("pages: index.html has no charset line to put the texts script after");
  for (const folder of routeFolders(join(root, "app"))) {
    const head = withLinks(shell, headLinks(fonts, pageFiles(bundle, pageChunkOf(folder), entry)));
    const html = withShell(head, await shellOf(headerShell, "/" + folder.split("\\").join("/")));
    mkdirSync(join(outDir, folder), { recursive: true });
    writeFileSync(join(outDir, folder, "index.html"), html);
  }
  // The not-found page is part of the main script.
  writeFileSync(join(outDir, "404.html"), withLinks(shell, headLinks(fonts, null)));
  await ssr.close();
  console.log(`pages: ${game} -> ${relative(root, outDir)}/`);
}
