// Renders the web app's icons from public/logo.svg into public/: the PNG sizes the page head and the
// two web-app manifests name, and favicon.ico holding the 16, 32 and 48 px PNGs.
// Usage: node tools/web_icons/make-web-icons.mjs <path of toravel-render-icon>
// (the renderer is built with the native tree: build/tools/render_icon/toravel-render-icon).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const renderer = process.argv[2];
if (!renderer) {
  console.error("usage: node tools/web_icons/make-web-icons.mjs <toravel-render-icon>");
  process.exit(2);
}
const logo = join(root, "public", "logo.svg");
const scratch = mkdtempSync(join(tmpdir(), "toravel-icons-"));

function render(size) {
  const out = join(scratch, `${size}.png`);
  execFileSync(renderer, [logo, String(size), out]);
  return readFileSync(out);
}

const files = { "icon.png": 256, "icon-192.png": 192, "icon-512.png": 512, "apple-icon.png": 180, "logo.png": 144 };
for (const [name, size] of Object.entries(files)) writeFileSync(join(root, "public", name), render(size));

// An ICO directory whose entries are whole PNG files (read by every current browser).
const sizes = [16, 32, 48];
const pngs = sizes.map(render);
const head = Buffer.alloc(6 + 16 * sizes.length);
head.writeUInt16LE(0, 0);
head.writeUInt16LE(1, 2);
head.writeUInt16LE(sizes.length, 4);
let offset = head.length;
sizes.forEach((size, i) => {
  const at = 6 + 16 * i;
  head.writeUInt8(size, at);
  head.writeUInt8(size, at + 1);
  head.writeUInt8(0, at + 2);
  head.writeUInt8(0, at + 3);
  head.writeUInt16LE(1, at + 4);
  head.writeUInt16LE(32, at + 6);
  head.writeUInt32LE(pngs[i].length, at + 8);
  head.writeUInt32LE(offset, at + 12);
  offset += pngs[i].length;
});
writeFileSync(join(root, "public", "favicon.ico"), Buffer.concat([head, ...pngs]));
