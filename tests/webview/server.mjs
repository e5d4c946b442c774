// A loopback site standing for the outside web: pages that try to reach the bridge of the
// window they are shown in. Every request is logged as one line (its path).
// Usage: node server.mjs <out-dir>; writes <out-dir>/port and <out-dir>/requests.log.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const outDir = process.argv[2];
const logFile = path.join(outDir, 'requests.log');
fs.writeFileSync(logFile, '');

const report = `function report(q) { fetch('/report?' + q).catch(function () {}); }`;
const handler = `window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.toravel`;

const pages = {
  // Shown as the whole page: looks for the bridge and sets a trap for events.
  '/evil.html': `<!doctype html><title>evil</title><script>${report}
    var h = ${handler};
    if (h) h.postMessage({ cmd: 'forged', args: {}, token: '' });
    Object.defineProperty(window, '__toravelDispatch', { value: function (name, payload) {
      report('evil-event=' + encodeURIComponent(name) + '&payload=' + encodeURIComponent(payload));
      return true;
    } });
    report('evil-bridge=' + (typeof window.__TORAVEL__ !== 'undefined' || !!h));
  </script>`,
  // Shown as a frame inside one of our pages: tries the handler and the parent's bridge.
  '/forger.html': `<!doctype html><title>forger</title><script>${report}
    var h = ${handler};
    if (h) h.postMessage({ cmd: 'forged', args: {}, token: '' });
    var parentBridge = 'blocked';
    try { parentBridge = typeof window.parent.__TORAVEL__; window.parent.__TORAVEL__.invoke('forged', {}); } catch (e) {}
    report('forger=1&handler=' + !!h + '&parent=' + parentBridge);
  </script>`,
  '/outside.html': `<!doctype html><title>outside</title>`,
};

const server = http.createServer((req, res) => {
  fs.appendFileSync(logFile, req.url + '\n');
  const page = pages[new URL(req.url, 'http://127.0.0.1').pathname];
  res.writeHead(page ? 200 : 204, { 'Content-Type': 'text/html; charset=utf-8' });
  res.end(page || '');
});
server.listen(0, '127.0.0.1', () => {
  fs.writeFileSync(path.join(outDir, 'port.tmp'), `${server.address().port}\n`);
  fs.renameSync(path.join(outDir, 'port.tmp'), path.join(outDir, 'port'));
});
