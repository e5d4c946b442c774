// /rest/v1: tables and remote procedures of the public schema. Each request is one transaction
// as the caller's own database role with the caller's claims set, so the database's row-level
// security decides which rows the caller may touch; this code never filters by user.
import {
  RestError,
  SqlBuilder,
  limitSql,
  orderSql,
  parseFilters,
  parseOrder as parseOrderText,
  parsePrefer,
  parseRange,
  parseSelect,
  quoteIdent,
  selectListSql,
  whereSql,
} from "./rest.mjs";

const ROLES = new Set(["anon", "authenticated", "service_role"]);
const ANY_COLUMN = { has: () => true };

/** The request's headers as the procedures read them (request.headers): names in lower case, one text each. */
function requestHeaders(headers) {
  const out = {};
  for (const [k, v] of Object.entries(headers ?? {})) out[k.toLowerCase()] = Array.isArray(v) ? v.join(", ") : String(v);
  return out;
}

/** PostgreSQL error → HTTP status, as PostgREST maps them. */
export function statusOfPgError(e, role) {
  const code = String(e.code ?? "");
  if (code === "42501") return role === "anon" ? 401 : 403;
  if (code === "23505" || code === "23503") return 409;
  if (code === "42P01" || code === "42883") return 404;
  if (code === "P0001") return 400;
  if (/^(08|53|57)/.test(code)) return 503;
  if (/^(XX|25|40|2D|38|39|3B)/.test(code)) return 500;
  return 400;
}

function pgErrorBody(e) {
  return { code: String(e.code ?? ""), details: e.detail ?? null, hint: e.hint ?? null, message: e.message };
}

// The catalog rows a request needs, read in the same statement as the request's settings (one
// round trip less per request); $6 is the table's or the procedure's name.
const TABLE_INFO_SQL = `SELECT a.attname AS name, EXISTS (
    SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary AND a.attnum = ANY(i.indkey)
  ) AS pk
 FROM pg_class c
 JOIN pg_namespace n ON n.oid = c.relnamespace
 JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
 WHERE n.nspname = 'public' AND c.relname = $6 AND c.relkind IN ('r', 'v', 'm', 'p', 'f')
 ORDER BY a.attnum`;

const FUNCTION_CANDIDATES_SQL = `SELECT p.proretset AS retset, p.prorettype::regtype::text AS rettype, p.pronargs AS nargs,
        p.pronargdefaults AS ndefaults, coalesce(p.proargnames, '{}') AS argnames,
        coalesce(p.proargmodes::text[], '{}') AS argmodes,
        array(SELECT format_type(t, NULL) FROM unnest(p.proargtypes) AS t) AS argtypes
 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
 WHERE n.nspname = 'public' AND p.proname = $6 AND p.prokind = 'f'`;

// A request's settings with its catalog rows: one text per kind of request, prepared once on each
// connection (planning it took longer than running it).
const requestSql = (catalogSql) =>
  `SELECT set_config('request.jwt.claims', $1, true), set_config('request.method', $2, true), set_config('request.path', $3, true),
          set_config('request.headers', $5, true),
          (SELECT count(set_config(split_part(c, '=', 1), substr(c, strpos(c, '=') + 1), true))
             FROM (SELECT c FROM pg_db_role_setting r CROSS JOIN LATERAL unnest(r.setconfig) AS c
                    WHERE r.setrole = $4::regrole AND r.setdatabase IN (0, (SELECT oid FROM pg_database WHERE datname = current_database()))
                    ORDER BY r.setdatabase) s),
          (SELECT coalesce(json_agg(_c), '[]') FROM (${catalogSql}) _c) AS catalog`;
const REQUEST_RPC_SQL = requestSql(FUNCTION_CANDIDATES_SQL);
const REQUEST_TABLE_SQL = requestSql(TABLE_INFO_SQL);

function tableInfo(rows) {
  if (!rows.length) return null;
  return { columns: new Set(rows.map((r) => r.name)), pk: rows.filter((r) => r.pk).map((r) => r.name) };
}

function functionCandidates(rows) {
  return rows.map((r) => {
    // proargnames covers every argument (IN and OUT); keep the inputs, in order.
    const names = r.argmodes.length ? r.argnames.filter((_, i) => ["i", "b", "v"].includes(r.argmodes[i])) : r.argnames.slice(0, r.nargs);
    return { ...r, inputs: names.map((n, i) => ({ name: n, type: r.argtypes[i] })) };
  });
}

function missingTable(name) {
  return new RestError(404, "PGRST205", `Could not find the table 'public.${name}' in the schema cache`, null, null);
}

function missingFunction(name, keys) {
  return new RestError(
    404,
    "PGRST202",
    `Could not find the function public.${name}(${[...keys].sort().join(", ")}) in the schema cache`,
    `Searched for the function public.${name} with parameters ${[...keys].sort().join(", ") || "(none)"} or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.`,
    null,
  );
}

function wantsObject(accept) {
  return typeof accept === "string" && accept.includes("application/vnd.pgrst.object+json");
}

function singular(rows) {
  if (rows.length !== 1) {
    throw new RestError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned", `The result contains ${rows.length} rows`);
  }
  return rows[0];
}

function asRows(body) {
  if (Array.isArray(body)) return body;
  if (body && typeof body === "object") return [body];
  throw new RestError(400, "PGRST102", "Empty or invalid json");
}

function payloadColumns(rows, columnsParam, table, info) {
  let names;
  if (columnsParam) names = columnsParam.split(",").map((c) => c.trim().replace(/^"(.*)"$/, "$1"));
  else names = [...new Set(rows.flatMap((r) => (r && typeof r === "object" ? Object.keys(r) : [])))];
  for (const n of names) {
    if (!info.columns.has(n)) throw new RestError(400, "PGRST204", `Could not find the '${n}' column of '${table}' in the schema cache`);
  }
  return names;
}

/**
 * Runs one REST request. req = { method, path (after /rest/v1/), params (URLSearchParams),
 * headers, body (parsed JSON or undefined) }, claims = verified token claims.
 * Returns { status, headers, body (text or null) }.
 */
export async function handleRest(pool, req, claims) {
  const role = claims.role;
  if (!ROLES.has(role)) throw new RestError(401, "PGRST301", "JWT role is not allowed");
  const client = await pool.connect();
  let broken = false;
  try {
    // Each round trip to the database is a wait for both sides; a loaded machine makes each one
    // slow, so a request takes as few as it can: the transaction and role together, then the
    // settings with the catalog rows, the statement, and the commit.
    await client.query(`BEGIN; SET LOCAL ROLE ${quoteIdent(role)}`);
    const rpc = req.path.startsWith("rpc/");
    // The role's own settings (ALTER ROLE ... SET, e.g. statement_timeout) hold for the request,
    // as the hosted gateway applies them; the database's own entry wins over the global one.
    const { rows } = await client.query({
      name: rpc ? "toravel-request-rpc" : "toravel-request-table",
      text: rpc ? REQUEST_RPC_SQL : REQUEST_TABLE_SQL,
      values: [JSON.stringify(claims), req.method, req.path, role, JSON.stringify(requestHeaders(req.headers)), rpc ? req.path.slice(4) : req.path],
    });
    const catalog = rows[0].catalog;
    const result = rpc ? await runRpc(client, req, functionCandidates(catalog)) : await runTable(client, req, tableInfo(catalog));
    if (result.rollback) await client.query("ROLLBACK");
    else await client.query("COMMIT");
    return result;
  } catch (e) {
    await client.query("ROLLBACK").catch(() => {
      broken = true;
    });
    if (e instanceof RestError) throw e;
    if (e && typeof e === "object" && "severity" in e) {
      throw Object.assign(new RestError(statusOfPgError(e, role), "", e.message), { body: pgErrorBody(e) });
    }
    throw e;
  } finally {
    client.release(broken);
  }
}

function jsonResponse(status, body, extra = {}) {
  return { status, headers: { "Content-Type": "application/json; charset=utf-8", ...extra }, body };
}

async function runTable(client, req, info) {
  const table = req.path;
  if (!/^[^/]+$/.test(table)) throw new RestError(404, "PGRST125", `Invalid path specified in request URL`);
  if (!info) throw missingTable(table);
  const q = `public.${quoteIdent(table)}`;
  const prefer = parsePrefer(req.headers.prefer);
  const select = parseSelect(req.params.get("select"));
  const filters = parseFilters(req.params);
  const wantObject = wantsObject(req.headers.accept);
  const b = new SqlBuilder();

  if (req.method === "GET" || req.method === "HEAD") {
    const range = parseRange(req.params, req.headers.range);
    const where = whereSql(b, filters, q, info.columns, table);
    const sql = `SELECT coalesce(json_agg(_t), '[]')::text AS body, count(*)::int AS n FROM (SELECT ${selectListSql(select, info.columns, table)} FROM ${q}${where}${orderSql(
      parseOrder(req.params),
      q,
      info.columns,
      table,
    )}${limitSql(b, range)}) AS _t`;
    const { rows } = await client.query(sql, b.params);
    const n = rows[0].n;
    let total = "*";
    if (prefer.count) {
      const cb = new SqlBuilder();
      const c = await client.query(`SELECT count(*)::int AS n FROM ${q}${whereSql(cb, filters, q, info.columns, table)}`, cb.params);
      total = String(c.rows[0].n);
    }
    const first = range.offset ?? 0;
    const contentRange = n > 0 ? `${first}-${first + n - 1}/${total}` : `*/${total}`;
    let body = rows[0].body;
    if (wantObject) body = JSON.stringify(singular(JSON.parse(body)));
    return jsonResponse(200, req.method === "HEAD" ? null : body, { "Content-Range": contentRange });
  }

  let statement;
  if (req.method === "POST") {
    const rows = asRows(req.body);
    const cols = payloadColumns(rows, req.params.get("columns"), table, info);
    if (!cols.length) throw new RestError(400, "PGRST102", "Empty or invalid json");
    const colList = cols.map(quoteIdent).join(", ");
    // The body text goes to the database as it came (one object becomes a list of one).
    const rowsText = Array.isArray(req.body) ? req.bodyText : `[${req.bodyText}]`;
    statement = `INSERT INTO ${q} (${colList}) SELECT ${colList} FROM json_populate_recordset(NULL::${q}, ${b.param(rowsText)}::json)`;
    if (prefer.resolution === "merge-duplicates" || prefer.resolution === "ignore-duplicates") {
      const keys = req.params.get("on_conflict") ? req.params.get("on_conflict").split(",").map((c) => c.trim()) : info.pk;
      for (const k of keys) if (!info.columns.has(k)) throw new RestError(400, "42703", `column ${table}.${k} does not exist`);
      if (!keys.length) throw new RestError(400, "PGRST103", "on_conflict needs columns");
      const keyList = keys.map(quoteIdent).join(", ");
      if (prefer.resolution === "ignore-duplicates") statement += ` ON CONFLICT (${keyList}) DO NOTHING`;
      else {
        const sets = cols.filter((c) => !keys.includes(c)).map((c) => `${quoteIdent(c)} = EXCLUDED.${quoteIdent(c)}`);
        statement += sets.length ? ` ON CONFLICT (${keyList}) DO UPDATE SET ${sets.join(", ")}` : ` ON CONFLICT (${keyList}) DO NOTHING`;
      }
    }
    statement += ` RETURNING ${q}.*`;
  } else if (req.method === "PATCH") {
    const body = req.body;
    if (!body || typeof body !== "object" || Array.isArray(body)) throw new RestError(400, "PGRST102", "Empty or invalid json");
    const cols = payloadColumns([body], req.params.get("columns"), table, info);
    if (!cols.length) return jsonResponse(200, "[]", { "Content-Range": "*/*" });
    const sets = cols.map((c) => `${quoteIdent(c)} = _b.${quoteIdent(c)}`).join(", ");
    statement = `UPDATE ${q} SET ${sets} FROM (SELECT * FROM json_populate_record(NULL::${q}, ${b.param(req.bodyText)}::json)) AS _b${whereSql(
      b,
      filters,
      q,
      info.columns,
      table,
    )} RETURNING ${q}.*`;
  } else if (req.method === "DELETE") {
    statement = `DELETE FROM ${q}${whereSql(b, filters, q, info.columns, table)} RETURNING ${q}.*`;
  } else {
    throw new RestError(405, "PGRST117", `Unsupported HTTP method: ${req.method}`);
  }

  const sql = `WITH _m AS (${statement}) SELECT coalesce(json_agg(_r), '[]')::text AS body, count(*)::int AS n FROM (SELECT ${selectListSql(
    select,
    info.columns,
    table,
  )} FROM _m) AS _r`;
  const { rows } = await client.query(sql, b.params);
  const n = rows[0].n;
  let body = rows[0].body;
  if (wantObject) body = JSON.stringify(singular(JSON.parse(body)));
  const ret = prefer.return ?? "minimal";
  const headers = { "Content-Range": `*/${prefer.count ? n : "*"}` };
  const rollback = prefer.tx === "rollback";
  const status = req.method === "POST" ? 201 : ret === "representation" ? 200 : 204;
  if (ret === "representation") return { ...jsonResponse(status, body, headers), rollback };
  return { status, headers, body: null, rollback };
}

function parseOrder(params) {
  return parseOrderText(params.get("order"));
}

function argValue(type, value) {
  if (value === null || value === undefined) return null;
  if (type === "json" || type === "jsonb") return JSON.stringify(value);
  if (typeof value === "object" && !Array.isArray(value)) return JSON.stringify(value);
  return value;
}

async function runRpc(client, req, candidates) {
  const name = req.path.slice(4);
  if (!/^[^/]+$/.test(name)) throw new RestError(404, "PGRST125", "Invalid path specified in request URL");
  let args = {};
  if (req.method === "POST") {
    if (req.body !== undefined && (req.body === null || typeof req.body !== "object" || Array.isArray(req.body))) {
      throw new RestError(400, "PGRST102", "Empty or invalid json");
    }
    args = req.body ?? {};
  } else if (req.method !== "GET" && req.method !== "HEAD") {
    throw new RestError(405, "PGRST101", "Only GET, HEAD and POST are allowed for remote procedures");
  }
  const keysFromQuery = req.method !== "POST";
  const fn = candidates.find((c) => {
    const names = c.inputs.map((i) => i.name);
    const required = names.slice(0, names.length - c.ndefaults);
    const given = keysFromQuery ? [...req.params.keys()].filter((k) => names.includes(k)) : Object.keys(args);
    return given.every((k) => names.includes(k)) && required.every((k) => given.includes(k));
  });
  if (!fn) throw missingFunction(name, keysFromQuery ? [] : Object.keys(args));
  const names = fn.inputs.map((i) => i.name);
  if (keysFromQuery) {
    for (const k of names) if (req.params.has(k)) args[k] = req.params.get(k);
  }
  const b = new SqlBuilder();
  const call = `public.${quoteIdent(name)}(${fn.inputs
    .filter((i) => i.name in args)
    .map((i) => `${quoteIdent(i.name)} => ${b.param(argValue(i.type, args[i.name]))}::${i.type}`)
    .join(", ")})`;
  const prefer = parsePrefer(req.headers.prefer);
  const wantObject = wantsObject(req.headers.accept);
  let body;
  if (fn.retset) {
    const skip = new Set(keysFromQuery ? names : []);
    const filters = parseFilters(req.params, skip);
    const range = parseRange(req.params, req.headers.range);
    const sql = `SELECT coalesce(json_agg(_r), '[]')::text AS body FROM (SELECT * FROM ${call} AS _r${whereSql(b, filters, "_r", ANY_COLUMN, name)}${orderSql(
      parseOrder(req.params),
      "_r",
      ANY_COLUMN,
      name,
    )}${limitSql(b, range)}) AS _r`;
    const { rows } = await client.query(sql, b.params);
    body = rows[0].body;
    if (wantObject) body = JSON.stringify(singular(JSON.parse(body)));
  } else {
    const { rows } = await client.query(`SELECT to_json(${call})::text AS body`, b.params);
    if (fn.rettype === "void") return { status: 204, headers: {}, body: null, rollback: prefer.tx === "rollback" };
    body = rows[0].body ?? "null";
  }
  return { ...jsonResponse(200, req.method === "HEAD" ? null : body), rollback: prefer.tx === "rollback" };
}
