// A loopback stand-in for the development page server: serves the files of one folder on
// 127.0.0.1 and a port the system picks, which it writes to a file once it listens.
// Usage: node dev-pages-server.mjs <folder> <port-file>
import { createServer } from 'node:http';
import { readFile, writeFile, rename } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const [root, portFile] = process.argv.slice(2);
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

const server = createServer(async (req, res) => {
  const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
  console.log(`${req.method} ${path}`);
  if (!file.startsWith(normalize(root) + sep)) {
    res.writeHead(403).end();
    return;
  }
  try {
    const body = await readFile(file);
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
server.listen(0, '127.0.0.1', async () => {
  await writeFile(portFile + '.part', String(server.address().port));
  await rename(portFile + '.part', portFile);
});
