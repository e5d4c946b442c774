// A loopback HTTPS server for the self-update test: serves the files of a folder by their plain
// names (the manifest, the release archives), and, when the folder's mode.txt says "truncate",
// cuts every archive off half way while promising its full length. Prints its port on the first line.
import { createServer } from "node:https";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";

const [cert, key, root] = process.argv.slice(2);
const server = createServer({ cert: readFileSync(cert), key: readFileSync(key) }, (req, res) => {
  const mode = existsSync(join(root, "mode.txt")) ? readFileSync(join(root, "mode.txt"), "utf8").trim() : "";
  const name = /^\/[A-Za-z0-9][A-Za-z0-9._-]*$/.test(req.url) ? req.url.slice(1) : null;
  if (!name || name === "mode.txt" || !existsSync(join(root, name))) {
    res.writeHead(404).end();
    return;
  }
  const body = readFileSync(join(root, name));
  const archive = name.endsWith(".tar.gz");
  if (archive && mode === "truncate") {
    res.writeHead(200, { "Content-Length": String(body.length), "Content-Type": "application/gzip" });
    res.write(body.subarray(0, Math.floor(body.length / 2)), () => res.socket.destroy());
    return;
  }
  if (archive && mode === "nolength") {
    res.writeHead(200, { "Content-Type": "application/gzip" });
    res.end(body);
    return;
  }
  res.writeHead(200, { "Content-Length": String(body.length) }).end(body);
});
server.listen(0, "127.0.0.1", () => console.log(server.address().port));
