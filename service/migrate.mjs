// Applies the migrations of service/migrations (or another folder) to a PostgreSQL database, in
// file-name order, each file once and in its own transaction, recorded in
// toravel_admin.schema_migrations. A file changed after it was applied stops the run.
// Usage: node service/migrate.mjs <connection string> [migrations folder]
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const DEFAULT_MIGRATIONS_DIR = join(dirname(fileURLToPath(import.meta.url)), "migrations");

/** The migration files of a folder in the order they apply: NNNN_name.sql, sorted by name. */
export function migrationFiles(dir = DEFAULT_MIGRATIONS_DIR) {
  return readdirSync(dir)
    .filter((name) => /^\d{4}_[A-Za-z0-9_-]+\.sql$/.test(name))
    .sort()
    .map((name) => {
      const sql = readFileSync(join(dir, name), "utf8");
      return { name, sql, checksum: createHash("sha256").update(sql).digest("hex") };
    });
}

/**
 * Applies what is not applied yet through a connected pg client. Returns the names applied now.
 * onProgress (optional) gets each file name before it runs.
 */
export async function applyMigrations(client, { dir = DEFAULT_MIGRATIONS_DIR, onProgress } = {}) {
  const files = migrationFiles(dir);
  await client.query("CREATE SCHEMA IF NOT EXISTS toravel_admin");
  await client.query(
    "CREATE TABLE IF NOT EXISTS toravel_admin.schema_migrations (name text PRIMARY KEY, checksum text NOT NULL, applied_at timestamptz NOT NULL DEFAULT now())",
  );
  // One runner at a time per database.
  await client.query("SELECT pg_advisory_lock(hashtext('toravel.schema_migrations'))");
  try {
    const { rows } = await client.query("SELECT name, checksum FROM toravel_admin.schema_migrations");
    const applied = new Map(rows.map((r) => [r.name, r.checksum]));
    const done = [];
    for (const file of files) {
      const known = applied.get(file.name);
      if (known !== undefined) {
        if (known !== file.checksum) throw new Error(`migration ${file.name} changed after it was applied`);
        continue;
      }
      onProgress?.(file.name);
      await client.query("BEGIN");
      try {
        await client.query(file.sql);
        await client.query("INSERT INTO toravel_admin.schema_migrations (name, checksum) VALUES ($1, $2)", [file.name, file.checksum]);
        await client.query("COMMIT");
      } catch (e) {
        await client.query("ROLLBACK").catch(() => {});
        throw new Error(`migration ${file.name} failed: ${e.message}`);
      }
      done.push(file.name);
    }
    return done;
  } finally {
    await client.query("SELECT pg_advisory_unlock(hashtext('toravel.schema_migrations'))").catch(() => {});
  }
}

async function main() {
  const [connectionString, dir] = process.argv.slice(2);
  if (!connectionString) {
    console.error("usage: node service/migrate.mjs <connection string> [migrations folder]");
    process.exit(2);
  }
  const { default: pg } = await import("pg");
  const client = new pg.Client({ connectionString });
  await client.connect();
  try {
    const done = await applyMigrations(client, {
      dir: dir ? resolve(dir) : DEFAULT_MIGRATIONS_DIR,
      onProgress: (name) => console.log(`applying ${name}`),
    });
    console.log(done.length ? `applied ${done.length} migration(s)` : "nothing to apply");
  } finally {
    await client.end();
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  main().catch((e) => {
    console.error(e.message);
    process.exit(1);
  });
}
