// One call gives a test a whole hosted data service on this machine: a throw-away PostgreSQL 15
// cluster with the migrations applied and the loopback gateway in front of it. Everything is
// stopped by stop(), and also when the process exits without calling it.
//
//   const svc = await startService();
//   svc.url, svc.anonKey, svc.serviceKey, svc.jwtSecret
//   await svc.query(sql, params)            // as the database superuser (fixtures, checks)
//   svc.faults.failNext(2, { status: 500 }) // also latency(ms), advanceClock(ms), moveUpdatedAt({...}), reset()
//   const a = await svc.users.create({ email, password, anonymous, identities: [{ provider, subject }] })
//   const session = await svc.users.signIn(a.id)   // access_token, refresh_token, user
//   svc.idp.next({ subject, email }) / svc.idp.next({ error, errorCode, description })
//   await svc.stop()
import { randomBytes } from "node:crypto";
import pg from "pg";
import { applyMigrations, DEFAULT_MIGRATIONS_DIR } from "../../service/migrate.mjs";
import { signJwt } from "./jwt.mjs";
import { startPostgres } from "./postgres.mjs";
import { startGateway } from "./gateway.mjs";

const TEN_YEARS = 10 * 365 * 24 * 3600;
const STOP_STEP_LIMIT_MS = 15_000;
// A request that cannot get a connection fails after this long instead of waiting for ever.
const CONNECT_LIMIT_MS = 120_000;

/**
 * options: migrationsDir, accessTokenTtl (seconds, default 3600), redirectOrigins (extra
 * origins the sign-in may return to besides loopback), anonymousSignIns (default true),
 * restThreads (worker threads that run the gateway's REST requests, each with its own pool;
 * default TORAVEL_REST_THREADS or 0: all in this thread).
 */
export async function startService({
  migrationsDir = DEFAULT_MIGRATIONS_DIR,
  accessTokenTtl = 3600,
  redirectOrigins = [],
  anonymousSignIns = true,
  restThreads = Number(process.env.TORAVEL_REST_THREADS ?? 0) || 0,
} = {}) {
  const cleanups = [];
  // Each step of the stop has a limit: a pool still waiting on a query (a page that went on
  // writing while its test ended) must not keep the cluster up and the test process alive.
  const stop = async () => {
    while (cleanups.length) {
      const fn = cleanups.pop();
      let timer;
      await Promise.race([
        Promise.resolve().then(fn),
        new Promise((resolve) => {
          timer = setTimeout(resolve, STOP_STEP_LIMIT_MS);
          timer.unref?.();
        }),
      ])
        .catch(() => {})
        .finally(() => clearTimeout(timer));
    }
  };
  try {
    // From the migrated template where there is one (scripts/test.d): the migrations below then
    // only check that every file is applied unchanged.
    const cluster = await startPostgres({ migrated: migrationsDir === DEFAULT_MIGRATIONS_DIR });
    cleanups.push(() => cluster.stop());
    const connection = { host: cluster.socketDir, port: cluster.port, database: cluster.database };
    const adminPool = new pg.Pool({ ...connection, user: cluster.user, max: 4, connectionTimeoutMillis: CONNECT_LIMIT_MS });
    // An idle connection dropped by the server must not take the test process down with it.
    adminPool.on("error", () => {});
    cleanups.push(() => adminPool.end());
    const client = await adminPool.connect();
    try {
      await applyMigrations(client, { dir: migrationsDir });
      // The gateway's own login may only become one of the three request roles.
      await client.query("CREATE ROLE authenticator LOGIN NOINHERIT");
      await client.query("GRANT anon, authenticated, service_role TO authenticator");
    } finally {
      client.release();
    }
    const restConnection = { ...connection, user: "authenticator", connectionTimeoutMillis: CONNECT_LIMIT_MS };
    const restPool = new pg.Pool({ ...restConnection, max: 12 });
    restPool.on("error", () => {});
    cleanups.push(() => restPool.end());

    const jwtSecret = randomBytes(32).toString("hex");
    const iat = Math.floor(Date.now() / 1000);
    const anonKey = signJwt({ iss: "toravel-test", role: "anon", iat, exp: iat + TEN_YEARS }, jwtSecret);
    const serviceKey = signJwt({ iss: "toravel-test", role: "service_role", iat, exp: iat + TEN_YEARS }, jwtSecret);
    const gateway = await startGateway({ restPool, adminPool, jwtSecret, anonKey, serviceKey, accessTokenTtl, redirectOrigins, anonymousSignIns, restThreads, restConnection });
    cleanups.push(() => gateway.close());

    const auth = gateway.auth;
    return {
      url: gateway.url,
      anonKey,
      serviceKey,
      jwtSecret,
      connection: { ...connection, user: cluster.user },
      query: (sql, params) => adminPool.query(sql, params),
      faults: gateway.faults,
      requests: gateway.requests,
      restThreads,
      restEventLoops: gateway.restEventLoops,
      users: {
        async create(spec = {}) {
          const id = await auth.createUser(spec);
          return auth.loadUser(id);
        },
        signIn: (id) => auth.issueSession(id, "test"),
        get: (id) => auth.loadUser(id),
        async exists(id) {
          const { rows } = await adminPool.query("SELECT 1 FROM auth.users WHERE id = $1", [id]);
          return rows.length > 0;
        },
      },
      idp: { next: (outcome) => auth.idpNext(outcome), clear: () => auth.idpClear() },
      stop,
    };
  } catch (e) {
    await stop();
    throw e;
  }
}
