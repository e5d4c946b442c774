// A tiny loopback server for the exports that resolves paths the way the shell's page server does:
// a folder serves its index.html, an extension-less path tries itself, /index.html and .html,
// and anything else gets 404.html with status 404.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { join, normalize, sep } from "node:path";

const TYPES = {
  html: "text/html; charset=utf-8",
  js: "text/javascript; charset=utf-8",
  mjs: "text/javascript; charset=utf-8",
  css: "text/css; charset=utf-8",
  json: "application/json",
  svg: "image/svg+xml",
  png: "image/png",
  webp: "image/webp",
  webmanifest: "application/manifest+json",
};

export function candidatesFor(urlPath) {
  let p;
  try {
    p = decodeURIComponent(urlPath.split("?")[0].split("#")[0]);
  } catch {
    return [];
  }
  p = p.replace(/^\/+/, "");
  if (p.split("/").some((seg) => seg === ".." || seg.includes("\\") || seg.includes(":"))) return [];
  if (p === "") return ["index.html"];
  if (p.endsWith("/")) return [p + "index.html"];
  const last = p.slice(p.lastIndexOf("/") + 1);
  if (!last.includes(".")) return [p, p + "/index.html", p + ".html"];
  return [p];
}

async function readCandidate(root, rel) {
  const full = normalize(join(root, rel));
  if (!full.startsWith(normalize(root) + sep)) return null;
  try {
    if (!(await stat(full)).isFile()) return null;
    return await readFile(full);
  } catch {
    return null;
  }
}

export function serveFolder(root) {
  const server = createServer(async (req, res) => {
    for (const rel of candidatesFor(req.url ?? "/")) {
      const body = await readCandidate(root, rel);
      if (body) {
        const ext = rel.includes(".") ? rel.slice(rel.lastIndexOf(".") + 1).toLowerCase() : "";
        // The build's scripts, style sheets and font pieces carry their content's hash in their names:
        // the browser may keep them, as it keeps the program's own embedded files, so a second visit
        // neither waits on this server again nor compiles the same script afresh (a visit of "/" took
        // 0.6 s of CPU with them fetched each time, 0.44 s kept). A test that routes one of them still
        // sees every request: a route turns the context's cache off.
        const hashed = /-[A-Za-z0-9_-]{8}\.woff2$/.test(rel) || /(^|\/)assets\/[^/]+-[A-Za-z0-9_-]{8}\.(js|css)$/.test(rel);
        const kept = hashed ? { "Cache-Control": "public, max-age=31536000, immutable" } : {};
        res.writeHead(200, { "Content-Type": TYPES[ext] ?? "application/octet-stream", ...kept });
        res.end(body);
        return;
      }
    }
    const notFound = await readCandidate(root, "404.html");
    res.writeHead(404, { "Content-Type": notFound ? "text/html; charset=utf-8" : "text/plain; charset=utf-8" });
    res.end(notFound ?? "not found");
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({ origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => {
          // A page left open by a failed test must not hold the server (and its process) open.
          server.close(r);
          server.closeAllConnections();
        }) });
    });
  });
}
