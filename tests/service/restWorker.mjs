// One REST worker thread of the gateway (restThreads.mjs): its own pool, handleRest per message.
import { parentPort, workerData } from "node:worker_threads";
import pg from "pg";
import { RestError } from "./rest.mjs";
import { handleRest } from "./restHandler.mjs";

const pool = new pg.Pool(workerData.pool);
// An idle connection dropped by the server must not take the worker down with it.
pool.on("error", () => {});

/** The body as the gateway's own thread hands it on: parsed from the same text. */
function bodyOf({ bodyText, wrap }) {
  if (wrap) return { request: bodyText ? JSON.parse(bodyText) : {} };
  return bodyText ? JSON.parse(bodyText) : undefined;
}

parentPort.on("message", async (m) => {
  if (m.close) {
    await pool.end().catch(() => {});
    parentPort.postMessage({ closed: true });
    return;
  }
  const { id, req, claims } = m;
  try {
    const out = await handleRest(pool, { method: req.method, path: req.path, params: new URLSearchParams(req.params), headers: req.headers, body: bodyOf(req), bodyText: req.bodyText }, claims);
    parentPort.postMessage({ id, out });
  } catch (e) {
    if (e instanceof RestError) parentPort.postMessage({ id, rest: { status: e.status, body: e.body } });
    else parentPort.postMessage({ id, message: String(e?.message ?? e) });
  }
});
parentPort.postMessage({ ready: true });
