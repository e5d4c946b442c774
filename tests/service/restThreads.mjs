// The gateway's REST work (the request's transaction, its statements and the answer's text) on
// worker threads, each with its own database pool, so that one event loop only speaks HTTP and
// checks keys and sessions. A request runs exactly as handleRest runs it in the gateway's own
// thread: the same code, the same role, claims and settings, the same errors.
import { Worker } from "node:worker_threads";
import { RestError } from "./rest.mjs";

const WORKER_URL = new URL("./restWorker.mjs", import.meta.url);

/**
 * Starts `threads` workers, each with a pool of `poolMax` connections to `connection` (pg.Pool
 * options). run(req, claims) answers like handleRest: { status, headers, body } or a throw.
 */
export async function startRestThreads({ connection, threads, poolMax }) {
  const workers = [];
  let nextId = 1;
  for (let i = 0; i < threads; i++) {
    const worker = new Worker(WORKER_URL, { workerData: { pool: { ...connection, max: poolMax } } });
    const entry = { worker, pending: new Map(), ready: null, closed: null, dead: false };
    worker.on("message", (m) => {
      if (m.ready) return entry.ready?.();
      if (m.closed) return entry.closed?.();
      const p = entry.pending.get(m.id);
      if (!p) return;
      entry.pending.delete(m.id);
      if (m.out) p.resolve(m.out);
      else if (m.rest) p.reject(Object.assign(new RestError(m.rest.status, "", ""), { body: m.rest.body, message: m.rest.body?.message ?? "" }));
      else p.reject(new Error(m.message));
    });
    // A worker that dies fails what it held; the others go on.
    const failAll = (e) => {
      for (const p of entry.pending.values()) p.reject(e instanceof Error ? e : new Error(String(e)));
      entry.pending.clear();
      entry.dead = true;
    };
    worker.on("error", failAll);
    worker.on("exit", () => failAll(new Error("REST worker stopped")));
    worker.unref();
    workers.push(entry);
    // Ready once its modules have loaded and its pool exists.
    await new Promise((resolve, reject) => {
      entry.ready = resolve;
      worker.once("error", reject);
      worker.once("exit", () => reject(new Error("REST worker stopped while starting")));
    });
  }

  /** req as handleRest takes it, with params as URLSearchParams and the body both parsed and as text. */
  function run(req, claims) {
    // The worker holding the fewest requests takes the next one.
    let best = null;
    for (const w of workers) if (!w.dead && (!best || w.pending.size < best.pending.size)) best = w;
    if (!best) return Promise.reject(new Error("no REST worker is running"));
    const id = nextId++;
    return new Promise((resolve, reject) => {
      best.pending.set(id, { resolve, reject });
      best.worker.postMessage({
        id,
        req: { method: req.method, path: req.path, params: req.params.toString(), headers: { ...req.headers }, bodyText: req.bodyText, wrap: req.wrap ?? false },
        claims,
      });
    });
  }

  async function close() {
    await Promise.all(
      workers.map(async (w) => {
        if (w.dead) return;
        await new Promise((resolve) => {
          w.closed = resolve;
          w.worker.postMessage({ close: true });
        });
        await w.worker.terminate();
      }),
    );
  }

  /** Each worker's event loop so far: { idle, active } in ms (performance.eventLoopUtilization). */
  const eventLoops = () => workers.map((w) => w.worker.performance.eventLoopUtilization());

  return { run, close, eventLoops };
}
