// Builds both exports of the pages: out/ (TEKKEN 8) and out-sf6/ (Street Fighter 6).
// Each route folder gets its own index.html and the root a 404.html. The frame renders on the
// client (it depends on the stored settings), but each route's document carries the frame's
// header as a fresh load first draws it (app/frame/frameShell.tsx): the document paints it as it
// is parsed, and the mount replaces it with the same boxes.
import { build, createServer } from "vite";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, relative, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { langTableFromFiles } from "./langTexts.mjs";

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

/** The top-level blocks of a style sheet: `{ head, body }` for `head{body}`, nested blocks left in the body. */
function cssBlocks(css) {
  const blocks = [];
  let start = 0;
  let depth = 0;
  let open = -1;
  for (let i = 0; i < css.length; i++) {
    const c = css[i];
    if (c === '"' || c === "'") {
      i = css.indexOf(c, i + 1);
      if (i < 0) break;
    } else if (c === "{") {
      if (depth++ === 0) open = i;
    } else if (c === "}" && --depth === 0) {
      blocks.push({ head: css.slice(start, open).trim(), body: css.slice(open + 1, i) });
      start = i + 1;
    }
  }
  return blocks;
}

// A selector's own classes; those inside :not(...) are left out (the rule may still apply without them).
const classesOf = (selector) => selector.replace(/:not\([^)]*\)/g, "").match(/\.[A-Za-z_][\w-]*/g)?.map((c) => c.slice(1)) ?? [];

// Commas between selectors, not those inside :is(a, b) and the like.
function splitSelectors(list) {
  const parts = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < list.length; i++) {
    if (list[i] === "(") depth++;
    else if (list[i] === ")") depth--;
    else if (list[i] === "," && depth === 0) {
      parts.push(list.slice(from, i));
      from = i + 1;
    }
  }
  return [...parts, list.slice(from)];
}

/**
 * The part of the built style sheet that can style the shell, inlined in its head so the shell paints
 * without waiting for the whole sheet: every rule with a selector whose classes the shell all has
 * (rules of elements alone included), the media blocks of such rules, and the local face the shell
 * draws its text in.
 */
export function shellCss(css, shellClasses) {
  const out = [];
  for (const { head, body } of cssBlocks(css)) {
    if (head.startsWith("@font-face")) {
      if (/font-family:\s*["']?Noto Sans JP Fallback/.test(body)) out.push(`${head}{${body}}`);
    } else if (head.startsWith("@media") || head.startsWith("@supports")) {
      const inner = shellCss(body, shellClasses);
      if (inner) out.push(`${head}{${inner}}`);
    } else if (!head.startsWith("@")) {
      const kept = splitSelectors(head).filter((sel) => classesOf(sel).every((c) => shellClasses.has(c)));
      if (kept.length) out.push(`${kept.join(",")}{${body}}`);
    }
  }
  return out.join("");
}

/** Every class the markup names. */
const classesIn = (html) => new Set([...html.matchAll(/class="([^"]*)"/g)].flatMap((m) => m[1].split(/\s+/)).filter(Boolean));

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

/** The files the boot script asks for: the route's page chunk with what it imports, and its style sheets. */
const bootFiles = (files) => ({ css: (files?.css ?? []).map((f) => "/" + f), js: (files?.js ?? []).map((f) => "/" + f) });

/** Whether a `unicode-range` value (`U+30-39, U+3000-30FF, U+4??`) holds one of the code points. */
function rangeHolds(range, points) {
  return range.split(",").some((part) => {
    const m = /^\s*U\+([0-9A-Fa-f?]+)(?:-([0-9A-Fa-f]+))?\s*$/.exec(part);
    if (!m) return false;
    const lo = parseInt(m[1].replace(/\?/g, "0"), 16);
    const hi = m[2] ? parseInt(m[2], 16) : parseInt(m[1].replace(/\?/g, "F"), 16);
    return points.some((p) => p >= lo && p <= hi);
  });
}

/**
 * The page font's pieces the first render waits for, by language: those of the language's face
 * (app/textFaces.ts) whose unicode range holds a character of its texts, as the main script asks
 * the browser for them (app/main.tsx). The boot script asks for them beside the scripts, so they
 * arrive while the scripts are parsed instead of after.
 */
function facePieces(css, faces) {
  const pieces = {};
  for (const [lang, family] of Object.entries(faces)) {
    const { texts, sf6 } = langTableFromFiles(lang);
    const points = [...new Set([...Object.values(texts), ...Object.values(sf6)].join(""))].map((c) => c.codePointAt(0));
    pieces[lang] = [];
    for (const { head, body } of cssBlocks(css)) {
      if (!head.startsWith("@font-face")) continue;
      const name = /font-family:\s*["']?([^;"']+)["']?\s*(;|$)/.exec(body)?.[1].trim();
      const src = /url\(["']?([^)"']+\.woff2)["']?\)/.exec(body)?.[1];
      const range = /unicode-range:\s*([^;]+)/.exec(body)?.[1];
      if (name === family && src && (!range || rangeHolds(range, points))) pieces[lang].push(src);
    }
  }
  return pieces;
}

/** The texts module of each language, by its code. */
function langFiles(bundle) {
  const files = {};
  for (const c of bundle.values()) {
    const lang = c.type === "chunk" && /^\0virtual:toravel-texts\/(ja|en|ko)$/.exec(c.facadeModuleId ?? "")?.[1];
    if (lang) files[lang] = "/" + c.fileName;
  }
  if (Object.keys(files).length !== 3) throw new Error("pages: the build made no texts module for some language");
  return files;
}

/**
 * The boot script, last in the body. A document with a shell paints it first: the scripts and style
 * sheets are asked for as the first frame is drawn, so they arrive after it (asked for by the head,
 * their arrival, parse and the main script's run fell before it, and the first paint waited for
 * them), and the main script is imported. The start comes with the first animation frame or the
 * first paint's report, whichever is first (a page whose timers and frames are held, as a test's
 * clock holds them, still has the paint); a document without a shell, or a hidden one (no frames),
 * starts at once; a frame that never comes holds the start 100 ms at most. The texts of the stored
 * language (Japanese when none) are fetched beside the main script instead of once it has run; the
 * language is picked from the three known values, and so are the page font's pieces its texts are
 * drawn in, which the first render waits for (asked for in the task after, so their requests are not
 * set up before the first frame is painted). The main style sheet loads for print media (it blocks
 * neither rendering nor scripts) and the main script applies it to the screen before the first
 * render (app/main.tsx). A script that cannot load or throws before the first render rejects the
 * import, which takes the shell away (the head script's handler).
 */
function bootScript({ main, mainCss, texts, faces, files, shell }) {
  const js =
    `(function(){var f=${JSON.stringify(texts)},o=${JSON.stringify(faces)},l="ja",d=0;` +
    `try{var s=JSON.parse(localStorage.getItem(${JSON.stringify(SETTINGS_KEY)})||"{}");if(f.hasOwnProperty(s.lang))l=s.lang}catch(e){}` +
    `var h=document.head,a=function(r,u,m){var k=document.createElement("link");k.rel=r;k.href=u;k.crossOrigin="";` +
    `if(r==="preload")k.as=m===2?"font":"style";if(m===1){k.media="print";k.setAttribute("data-main-styles","")}h.appendChild(k)},` +
    `g=function(){if(d++)return;a("stylesheet",${JSON.stringify(mainCss)},1);` +
    `${JSON.stringify(files.css)}.forEach(function(u){a("preload",u)});` +
    `[f[l]].concat(${JSON.stringify(files.js)}).forEach(function(u){a("modulepreload",u)});import(${JSON.stringify(main)});` +
    `setTimeout(function(){(o[l]||[]).forEach(function(u){a("preload",u,2)})})};` +
    (shell
      ? `if(document.visibilityState==="hidden")g();else{requestAnimationFrame(g);try{new PerformanceObserver(g).observe({type:"paint",buffered:true})}catch(e){}setTimeout(g,100)}`
      : `g()`) +
    `})()`;
  return `<script>${js}</script>`;
}

const SETTINGS_KEY = "toravel.settings.v1";

// The frame's shell: one copy of the header for each language, host (a browser, or the desktop
// window, whose header has the game switch) and state of the sheet page's pin, of which the head
// script shows the one of the stored language (the value picked from the three known ones, never
// written into the markup), of the window the page runs in and of the stored pin. Should the
// scripts fail before the frame mounts (a script that cannot load, an error before the first
// render), the shell goes, so no dead header stays on screen.
const LANGS = ["ja", "en", "ko"];
const HOSTS = ["web", "app"];
const PINS = ["", "-pin"];
const VARIANTS = LANGS.flatMap((l) => HOSTS.flatMap((h) => PINS.map((p) => `${l}-${h}${p}`)));
const SHELL_PICK =
  `;(function(){var l="ja",p="",d=document.documentElement;` +
  `try{var s=JSON.parse(localStorage.getItem(${JSON.stringify(SETTINGS_KEY)})||"{}");if(${JSON.stringify(LANGS)}.indexOf(s.lang)>=0)l=s.lang;` +
  `if(localStorage.getItem("toravel.sheetHeaderPinned.v1")==="1")p="-pin"}catch(e){}` +
  `d.lang=l;d.setAttribute("data-shell",l+(window.__TORAVEL_ONE_APP__===true?"-app":"-web")+p);` +
  `var x=function(e){if(e.type==="error"&&!(e instanceof ErrorEvent)&&!(e.target&&e.target.tagName==="SCRIPT"))return;` +
  `var s=document.querySelectorAll(".trvl-shell");for(var i=0;i<s.length;i++)s[i].remove()};` +
  `addEventListener("error",x,true);addEventListener("unhandledrejection",x)})()`;
// The shell draws its text in local faces alone (the page font's metric-matched fallback first): the
// page font is not decoded, nor its missing subsets waited for, before the first paint; the mounted
// frame draws in the page font, and where the player has Noto Sans CJK the two look the same.
const SHELL_CSS =
  '.trvl-shell{display:none;font-family:"Noto Sans JP Fallback",system-ui,"Hiragino Sans","Noto Sans JP","Noto Sans KR",sans-serif}' +
  ".trvl-shell-word{display:inline-block}" + VARIANTS.map((v) => `html[data-shell=${v}] .trvl-shell[data-v~=${v}]`).join(",") + "{display:block}";

/** The shell markup of a route's path: each distinct header once, named by the variants that show it. */
async function shellOf(render, path) {
  const byMarkup = new Map();
  for (const lang of LANGS) {
    for (const host of HOSTS) {
      for (const pin of PINS) {
        const html = await render(path, lang, host, pin !== "");
        if (!html) continue;
        byMarkup.set(html, [...(byMarkup.get(html) ?? []), `${lang}-${host}${pin}`]);
      }
    }
  }
  return [...byMarkup]
    .map(([html, variants]) => `<div class="trvl-shell" data-v="${variants.join(" ")}" aria-hidden="true" inert>${inlineLogo(html)}</div>`)
    .join("");
}

// The shell's logo is drawn from markup in the document: an image file would be fetched and set up
// as a document of its own before the first paint. Same size, same box as the mounted header's.
const LOGO_IMG = /<img src="\/logo\.svg" width="(\d+)" height="(\d+)" alt=""\/>/g;
const LOGO_SVG = readFileSync(join(root, "public", "logo.svg"), "utf8").trim();
function inlineLogo(html) {
  return html.replace(LOGO_IMG, (_, w, h) =>
    LOGO_SVG.replace(/^<svg /, `<svg aria-hidden="true" focusable="false" `).replace(/ width="\d+" height="\d+"/, ` width="${w}" height="${h}"`),
  );
}

/** The broadcast stage's shell in each language, shown in every window and pin state of it. */
async function stageShells(render) {
  const out = [];
  for (const lang of LANGS) {
    const variants = HOSTS.flatMap((h) => PINS.map((p) => `${lang}-${h}${p}`));
    out.push(`<div class="trvl-shell" data-v="${variants.join(" ")}" aria-hidden="true" inert>${await render(lang)}</div>`);
  }
  return out.join("");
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
  // The frame's header rendered by the build's own modules (a server-side load of the same sources).
  const ssr = await createServer({
    root,
    configFile: join(root, "vite.config.ts"),
    mode: game,
    appType: "custom",
    server: { middlewareMode: true, hmr: false, ws: false },
    logLevel: "warn",
  });
  const { headerShell, broadcastShell, broadcastShellFit } = await ssr.ssrLoadModule("/app/frame/frameShell.tsx");
  const { TEXT_FACES } = await ssr.ssrLoadModule("/app/textFaces.ts");
  const index = join(outDir, "index.html");
  // First in the head: a script after a style sheet would wait for the sheet before it runs.
  const page = readFileSync(index, "utf8");
  const headed = page.replace(/<meta charset="utf-8" \/>\n/, (meta) => meta + `    <script>${SHELL_PICK}</script>\n    <style>${SHELL_CSS}</style>\n`);
  if (headed === page) throw new Error("pages: index.html has no charset line to put the shell's head script after");
  const folders = routeFolders(join(root, "app"));
  const shells = new Map();
  for (const folder of folders) shells.set(folder, await shellOf(headerShell, "/" + folder.split("\\").join("/")));
  // The broadcast page has no header: its shell is the stage (each language's copy shown in every
  // window and pin state), placed by a script right after it.
  if (shells.get("broadcast") !== "") throw new Error("pages: the broadcast page was given a header shell");
  shells.set("broadcast", (await stageShells(broadcastShell)) + `<script>${broadcastShellFit()}</script>`);
  await ssr.close();
  // The main script and style sheet are asked for by the boot script; the shell paints with its
  // own rules, inlined.
  const mainTag = `<script type="module" crossorigin src="/${entry.fileName}"></script>`;
  const mainCss = [...(entry.viteMetadata?.importedCss ?? [])][0];
  const sheetLink = `<link rel="stylesheet" crossorigin href="/${mainCss}">`;
  if (!headed.includes(mainTag)) throw new Error("pages: index.html has no main script tag");
  if (!mainCss || !headed.includes(sheetLink)) throw new Error("pages: index.html has no link to the main style sheet");
  const critical = shellCss(String(bundle.get(mainCss).source), classesIn([...shells.values()].join("")));
  const paged = headed.replace(`    ${mainTag}\n`, "").replace(`    ${sheetLink}\n`, () => `    <style>${critical}</style>\n`);
  const texts = langFiles(bundle);
  const faces = facePieces(String(bundle.get(mainCss).source), TEXT_FACES);
  // A shell drawn with rules of its page's own style sheets (the broadcast stage) has them inlined too.
  const pageCss = (shell, files) => {
    const rules = shellCss((files?.css ?? []).map((f) => String(bundle.get(f).source)).join(""), classesIn(shell));
    return rules ? `<style>${rules}</style>` : "";
  };
  const documentOf = (shell, files, ownCss = "") =>
    withShell(paged, ownCss + shell).replace("</body>", () => bootScript({ main: "/" + entry.fileName, mainCss: "/" + mainCss, texts, faces, files: bootFiles(files), shell: shell !== "" }) + "</body>");
  for (const folder of folders) {
    const files = pageFiles(bundle, pageChunkOf(folder), entry);
    const html = documentOf(shells.get(folder), files, folder === "broadcast" ? pageCss(shells.get(folder), files) : "");
    mkdirSync(join(outDir, folder), { recursive: true });
    writeFileSync(join(outDir, folder, "index.html"), html);
  }
  // The not-found page is part of the main script.
  writeFileSync(join(outDir, "404.html"), documentOf("", null));
  console.log(`pages: ${game} -> ${relative(root, outDir)}/`);
}
