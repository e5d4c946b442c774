// Prints the folder of a fresh PostgreSQL data folder for TORAVEL_PG_TEMPLATE (see postgres.mjs);
// the caller removes it when its tests are done.
import { makeTemplate } from "./postgres.mjs";

console.log(makeTemplate());
