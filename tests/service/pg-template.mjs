// Prints the folder of a fresh PostgreSQL data folder for TORAVEL_PG_TEMPLATE (see postgres.mjs),
// with a second one the service's migrations were applied to (startService copies that one); the
// caller removes the folder when its tests are done.
import pg from "pg";
import { applyMigrations } from "../../service/migrate.mjs";
import { addMigratedTemplate, makeTemplate } from "./postgres.mjs";

const root = makeTemplate();
await addMigratedTemplate(root, async (connection) => {
  const client = new pg.Client(connection);
  await client.connect();
  try {
    await applyMigrations(client);
  } finally {
    await client.end();
  }
});
console.log(root);
