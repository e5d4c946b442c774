// A throw-away PostgreSQL 15 cluster for tests: a fresh data folder in a private temporary
// folder, reachable only through a Unix socket in that folder (no TCP at all), run as an
// unprivileged user. PostgreSQL refuses to run as root, so under root (CI) the server runs as
// "nobody" and the folder belongs to that user.
import { spawnSync } from "node:child_process";
import { appendFileSync, chownSync, mkdtempSync, rmSync, writeFileSync, existsSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const BIN = process.env.TORAVEL_PG_BIN ?? "/usr/lib/postgresql/15/bin";
const PORT = 5432; // only names the socket file; nothing listens on TCP

function asServerUser() {
  if (process.getuid?.() !== 0) return null;
  const user = process.env.TORAVEL_PG_USER ?? "nobody";
  const r = spawnSync("id", ["-u", user], { encoding: "utf8" });
  const gr = spawnSync("id", ["-g", user], { encoding: "utf8" });
  if (r.status !== 0 || gr.status !== 0) throw new Error(`no unprivileged user "${user}" to run PostgreSQL as`);
  return { user, uid: Number(r.stdout.trim()), gid: Number(gr.stdout.trim()) };
}

function run(runAs, cwd, cmd, args, { check = true } = {}) {
  const [file, argv] = runAs ? ["runuser", ["-u", runAs.user, "--", cmd, ...args]] : [cmd, args];
  // Run from the cluster's own folder: the server user may not be able to enter the caller's.
  const r = spawnSync(file, argv, { cwd, encoding: "utf8", env: { ...process.env, LC_ALL: "C.UTF-8" } });
  if (check && r.status !== 0) {
    throw new Error(`${cmd.split("/").pop()} failed (${r.status}): ${(r.stderr || r.stdout || "").trim().slice(-2000)}`);
  }
  return r;
}

const live = new Set();
let handlersInstalled = false;

function stopAllNow() {
  for (const c of live) c.stopSync();
}

function installExitHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  process.on("exit", stopAllNow);
  for (const sig of ["SIGINT", "SIGTERM", "SIGHUP"]) {
    process.once(sig, () => {
      stopAllNow();
      process.kill(process.pid, sig);
    });
  }
}

const INITDB_ARGS = ["-U", "postgres", "--auth=trust", "--encoding=UTF8", "--no-sync", "-N", "--locale=C.UTF-8"];

// A private folder the server user owns: under root, a private TMPDIR would be out of its reach.
function clusterRoot(runAs) {
  const root = mkdtempSync(join(process.env.TORAVEL_PG_TMP ?? (runAs ? "/tmp" : tmpdir()), "toravel-pg-"));
  if (runAs) chownSync(root, runAs.uid, runAs.gid);
  return root;
}

/**
 * Makes a data folder once (initdb) in a new private folder and returns that folder: with its path
 * in TORAVEL_PG_TEMPLATE, startPostgres copies the data folder instead of running initdb, which is
 * most of a cluster's start-up (the test steps make one per run for all their files).
 */
export function makeTemplate() {
  if (!existsSync(join(BIN, "initdb"))) throw new Error(`PostgreSQL 15 is not installed (${BIN}/initdb missing)`);
  const runAs = asServerUser();
  const root = clusterRoot(runAs);
  run(runAs, root, join(BIN, "initdb"), ["-D", join(root, "data"), ...INITDB_ARGS]);
  return root;
}

/**
 * Adds to a template folder of makeTemplate a second data folder, "migrated": a copy of its data
 * folder that `migrate(connection)` brought up to date (the service's migrations), then shut down
 * cleanly. startPostgres({ migrated: true }) copies that one, so a file's cluster comes with the
 * schema instead of applying every migration again; the schema is made from this run's files.
 */
export async function addMigratedTemplate(root, migrate) {
  const runAs = asServerUser();
  const data = join(root, "migrated");
  run(runAs, root, "cp", ["-a", join(root, "data"), data]);
  const options = `-p ${PORT} -c listen_addresses= -c unix_socket_directories=${root} -c fsync=off -c timezone=UTC`;
  run(runAs, root, join(BIN, "pg_ctl"), ["start", "-D", data, "-l", join(root, "migrated.log"), "-w", "-t", "60", "-o", options]);
  try {
    await migrate({ host: root, port: PORT, user: "postgres", database: "postgres" });
  } finally {
    run(runAs, root, join(BIN, "pg_ctl"), ["stop", "-D", data, "-m", "fast", "-w"]);
  }
}

/**
 * Starts a cluster; returns { socketDir, port, user (the superuser), database, stop(), stopSync() }.
 * With `migrated`, the copy is of the template's migrated data folder where it has one.
 */
export async function startPostgres({ migrated = false } = {}) {
  if (!existsSync(join(BIN, "initdb"))) throw new Error(`PostgreSQL 15 is not installed (${BIN}/initdb missing)`);
  const runAs = asServerUser();
  const root = clusterRoot(runAs);
  const data = join(root, "data");
  const log = join(root, "server.log");
  let started = false;
  const cluster = {
    socketDir: root,
    port: PORT,
    user: "postgres",
    database: "postgres",
    stopSync() {
      if (!live.has(cluster)) return;
      live.delete(cluster);
      if (started) run(runAs, root, join(BIN, "pg_ctl"), ["stop", "-D", data, "-m", "immediate", "-w"], { check: false });
      rmSync(root, { recursive: true, force: true });
    },
    async stop() {
      cluster.stopSync();
    },
    log() {
      try {
        return readFileSync(log, "utf8");
      } catch {
        return "";
      }
    },
  };
  live.add(cluster);
  installExitHandlers();
  try {
    const template = process.env.TORAVEL_PG_TEMPLATE;
    const source = template && migrated && existsSync(join(template, "migrated")) ? "migrated" : "data";
    if (template) run(runAs, root, "cp", ["-a", join(template, source), data]);
    else run(runAs, root, join(BIN, "initdb"), ["-D", data, ...INITDB_ARGS]);
    // Socket only, in our own folder; speed over durability (the cluster is thrown away).
    writeFileSync(
      join(root, "postgresql.extra.conf"),
      [
        "listen_addresses = ''",
        `unix_socket_directories = '${root}'`,
        "unix_socket_permissions = 0700",
        "fsync = off",
        "synchronous_commit = off",
        "full_page_writes = off",
        "max_connections = 60",
        "shared_buffers = 32MB",
        "timezone = 'UTC'",
        "log_min_messages = warning",
        "",
      ].join("\n"),
    );
    if (runAs) chownSync(join(root, "postgresql.extra.conf"), runAs.uid, runAs.gid);
    appendFileSync(join(data, "postgresql.conf"), `\ninclude '${root}/postgresql.extra.conf'\n`);
    run(runAs, root, join(BIN, "pg_ctl"), ["start", "-D", data, "-l", log, "-w", "-t", "60", "-o", `-p ${PORT}`]);
    started = true;
  } catch (e) {
    const text = cluster.log();
    cluster.stopSync();
    throw new Error(e.message + (text ? `\n${text.slice(-2000)}` : ""));
  }
  return cluster;
}

