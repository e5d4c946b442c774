// A loopback HTTPS server for the self-update test: serves the manifest and the package from a
// folder, and, when the folder's mode.txt says "truncate", cuts the package off half way while
// promising its full length. Prints its port on the first line.
import { createServer } from "node:https";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";

const [cert, key, root] = process.argv.slice(2);
const server = createServer({ cert: readFileSync(cert), key: readFileSync(key) }, (req, res) => {
  const mode = existsSync(join(root, "mode.txt")) ? readFileSync(join(root, "mode.txt"), "utf8").trim() : "";
  const name = req.url === "/latest.json" ? "latest.json" : req.url === "/package.tar.gz" ? "package.tar.gz" : null;
  if (!name || !existsSync(join(root, name))) {
    res.writeHead(404).end();
    return;
  }
  const body = readFileSync(join(root, name));
  if (name === "package.tar.gz" && mode === "truncate") {
    res.writeHead(200, { "Content-Length": String(body.length), "Content-Type": "application/gzip" });
    res.write(body.subarray(0, Math.floor(body.length / 2)), () => res.socket.destroy());
    return;
  }
  if (name === "package.tar.gz" && mode === "nolength") {
    res.writeHead(200, { "Content-Type": "application/gzip" });
    res.end(body);
    return;
  }
  res.writeHead(200, { "Content-Length": String(body.length) }).end(body);
});
server.listen(0, "127.0.0.1", () => console.log(server.address().port));
