// Loopback fixture sites for the side-window runs: a "service" over HTTPS (throw-away
// certificate) and a clip viewer over plain HTTP. Every request is logged as one JSON line.
// Usage: node fixture_server.mjs <cert.pem> <key.pem> <out-dir>
// Writes <out-dir>/ports ("https http"), <out-dir>/requests.log and the battle-log documents
// <out-dir>/battlelog-<sid>.json it serves.
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';

const [certFile, keyFile, outDir] = process.argv.slice(2);
const logFile = path.join(outDir, 'requests.log');
fs.writeFileSync(logFile, '');

function log(proto, req) {
  const line = { proto, path: req.url, host: req.headers.host, cookie: req.headers.cookie || '', at: Date.now() };
  fs.appendFileSync(logFile, JSON.stringify(line) + '\n');
}

// The battle-log document of a profile: small for 1, over 1 MB for 2, with text that needs
// escaping (quotes, "%", "+", "#", non-ASCII) in both.
function battlelog(sid) {
  const rows = [];
  const count = sid === '2' ? 9000 : 3;
  for (let i = 0; i < count; i++) {
    rows.push({ replay_id: `R${i}`, opponent: `テスト #${i} 100% a+b "q"`, uploaded_at: 1760000000 + i, pad: 'x'.repeat(100) });
  }
  return JSON.stringify({ page: '/[locale]/profile/[sid]/battlelog', props: { pageProps: { sid, replay_list: rows } } });
}

const plainPort = () => plain.address().port;
const page = (body, headers = {}) => ({ status: 200, type: 'text/html; charset=utf-8', body, headers });

// Reports go back to us as requests, so the run sees what a page saw.
const probeScript = `
  <script>
    (function () {
      var bridge = typeof window.__TORAVEL__ !== 'undefined' ||
        !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.toravel);
      var dark = document.documentElement.hasAttribute('dark');
      window.__reported = fetch('/report?page=' + encodeURIComponent(location.pathname) + '&bridge=' + bridge +
            '&dark=' + dark + '&early=' + (typeof window.__trvlEarlyDark));
    })();
  </script>`;

function service(req) {
  const url = new URL(req.url, 'https://127.0.0.1');
  const p = url.pathname;
  if (p === '/6/buckler/ja-jp') {
    return page(`<!doctype html><title>service</title>
      <a href="/6/buckler/ja-jp/profile/0">nobody</a>
      <a href="https://127.0.0.1/6/buckler/ja-jp/profile/123/play">me</a>${probeScript}`,
      { 'Set-Cookie': 'bbc_session=signed-in; Max-Age=3600; Path=/; Secure; HttpOnly' });
  }
  if (p === '/6/buckler/ja-jp/framed') {
    // A frame of another origin inside a service page tries to pass for our script.
    return page(`<!doctype html><title>framed</title>${probeScript}
      <iframe src="https://localhost:${url.port || req.headers.host.split(':')[1]}/forger"></iframe>`);
  }
  if (p === '/forger') {
    return page(`<!doctype html><script>
      fetch('/report?page=forger');
      setTimeout(function () { location.href = 'toravel-bbc://sid#999'; }, 200);
    </script>`);
  }
  if (p === '/6/buckler/ja-jp/quiet') return page(`<!doctype html><title>quiet</title>${probeScript}`);
  const m = /^\/6\/buckler\/ja-jp\/profile\/(\d+)\/battlelog$/.exec(p);
  if (m) {
    const sid = m[1];
    if (sid === '3') return null; // never answers
    if (sid === '5') {
      // Tries to leave for a host the fetch window may not visit, once its report has reached us
      // (a navigation started earlier could cancel the report on a loaded machine).
      return page(`<!doctype html>${probeScript}<script>
        window.__reported.finally(function () {
          setTimeout(function () { location.href = 'https://localhost:' + location.port + '/outside'; }, 100);
          setTimeout(function () { location.href = 'http://127.0.0.1:${plainPort()}/plain'; }, 400);
        });
      </script>`);
    }
    const doc = battlelog(sid);
    fs.writeFileSync(path.join(outDir, `battlelog-${sid}.json`), doc);
    return page(`<!doctype html><title>log</title><script id="__NEXT_DATA__" type="application/json">${doc}</script>`);
  }
  if (p === '/report' || p === '/outside' || p === '/ok') return page('ok');
  return { status: 404, type: 'text/plain', body: 'not found' };
}

function viewer(req) {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (url.pathname === '/viewer/' || url.pathname === '/viewer') {
    return page(`<!doctype html><html><head><title>viewer</title></head><body>viewer${probeScript}<script>
      if (location.search.indexOf('leave=1') !== -1) {
        // Nobody clicked: the viewer's own toravel-open request still reaches the browser; the
        // frame and the other page of its origin do not.
        setTimeout(function () { location.href = 'toravel-open:' + encodeURIComponent('https://www.youtube.com/watch?v=timer'); }, 200);
        setTimeout(function () { var f = document.createElement('iframe'); f.src = 'https://x.com/frame'; document.body.appendChild(f); }, 300);
        setTimeout(function () { location.href = '/elsewhere'; }, 600);
      }
    </script></body></html>`);
  }
  return page('elsewhere');
}

function serve(proto, handler) {
  return (req, res) => {
    log(proto, req);
    const r = handler(req);
    if (!r) return; // keep the connection hanging
    res.writeHead(r.status, { 'Content-Type': r.type, ...r.headers });
    res.end(r.body);
  };
}

const tls = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, serve('https', service));
const plain = http.createServer(serve('http', viewer));
tls.listen(0, '127.0.0.1', () => {
  plain.listen(0, '127.0.0.1', () => {
    fs.writeFileSync(path.join(outDir, 'ports.tmp'), `${tls.address().port} ${plain.address().port}\n`);
    fs.renameSync(path.join(outDir, 'ports.tmp'), path.join(outDir, 'ports'));
  });
});
