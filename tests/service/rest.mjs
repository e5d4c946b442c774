// The PostgREST request grammar the gateway understands, turned into SQL. Every identifier is
// checked against the table's real columns and written quoted; every value is a bound parameter.
// Nothing from the request is ever pasted into the SQL text as it came.

export class RestError extends Error {
  constructor(status, code, message, details = null, hint = null) {
    super(message);
    this.status = status;
    this.body = { code, details, hint, message };
  }
}

const parseError = (message, details = null) => new RestError(400, "PGRST100", message, details);

export function quoteIdent(name) {
  return '"' + String(name).replace(/"/g, '""') + '"';
}

// Casts a select may ask for; a type name cannot be a parameter, so only these are written.
const CASTS = new Set(["text", "int", "int4", "integer", "bigint", "int8", "numeric", "float8", "boolean", "bool", "json", "jsonb", "date", "timestamptz", "uuid"]);
const RESERVED = new Set(["select", "order", "limit", "offset", "on_conflict", "columns", "or", "and", "not.or", "not.and"]);

function splitTopLevel(text, sep = ",") {
  const out = [];
  let depth = 0;
  let quoted = false;
  let cur = "";
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === "\\" && i + 1 < text.length) {
        cur += ch + text[++i];
        continue;
      }
      if (ch === '"') quoted = false;
      cur += ch;
      continue;
    }
    if (ch === '"') quoted = true;
    else if (ch === "(") depth++;
    else if (ch === ")") depth--;
    if (ch === sep && depth === 0) {
      out.push(cur);
      cur = "";
    } else cur += ch;
  }
  if (quoted || depth !== 0) throw parseError("unbalanced quotes or parentheses", text);
  out.push(cur);
  return out;
}

function unquote(text) {
  const t = text.trim();
  if (t.length >= 2 && t.startsWith('"') && t.endsWith('"')) return t.slice(1, -1).replace(/\\(.)/g, "$1");
  return t;
}

/** `select` → "*" or [{ column, alias, cast }]. */
export function parseSelect(text) {
  const t = (text ?? "*").trim();
  if (t === "" || t === "*") return "*";
  return splitTopLevel(t).map((item) => {
    const s = item.trim();
    if (s === "*") return { star: true };
    if (s.includes("(")) throw parseError("embedded resources are not supported", s);
    const m = /^(?:([^:]+):(?!:))?(.+?)(?:::([a-z0-9_]+))?$/i.exec(s);
    if (!m) throw parseError("bad select item", s);
    const column = unquote(m[2]);
    if (/->/.test(column)) throw parseError("JSON paths are not supported", s);
    const cast = m[3]?.toLowerCase();
    if (cast && !CASTS.has(cast)) throw parseError(`cast to ${cast} is not supported`, s);
    return { column, alias: m[1] ? unquote(m[1]) : column, cast };
  });
}

const OPS = { eq: "=", neq: "<>", gt: ">", gte: ">=", lt: "<", lte: "<=", like: "LIKE", ilike: "ILIKE", cs: "@>", cd: "<@", ov: "&&" };

function parseList(text) {
  const t = text.trim();
  if (!t.startsWith("(") || !t.endsWith(")")) throw parseError("a list must be in parentheses", text);
  const inner = t.slice(1, -1);
  if (inner.trim() === "") return [];
  return splitTopLevel(inner).map(unquote);
}

/** One column condition from `op.value` (optionally `not.op.value`). */
export function parseCondition(column, text) {
  let rest = text;
  let negate = false;
  if (rest.startsWith("not.")) {
    negate = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf(".");
  if (dot < 0) throw parseError(`bad filter on ${column}`, text);
  const op = rest.slice(0, dot);
  const raw = rest.slice(dot + 1);
  if (op === "is") {
    const v = raw.toLowerCase();
    if (!["null", "true", "false", "unknown"].includes(v)) throw parseError(`is.${raw} is not a valid value`);
    return { kind: "cond", column, op, value: v, negate };
  }
  if (op === "in") return { kind: "cond", column, op, value: parseList(raw), negate };
  if (!(op in OPS)) throw parseError(`unknown operator ${op}`, text);
  let value = raw;
  if (op === "like" || op === "ilike") value = raw.replace(/\*/g, "%");
  if (op === "cs" || op === "cd" || op === "ov") {
    if (!raw.startsWith("{") && !raw.startsWith("[")) throw parseError(`${op} needs an array or JSON value`, text);
  }
  return { kind: "cond", column, op, value, negate };
}

/** `(a.eq.1,and(b.gt.2,c.is.null))` → a logic node. */
export function parseLogic(kind, text, negate = false) {
  const t = text.trim();
  if (!t.startsWith("(") || !t.endsWith(")")) throw parseError(`${kind} must be in parentheses`, text);
  const items = splitTopLevel(t.slice(1, -1)).map((part) => {
    const p = part.trim();
    const nested = /^(not\.)?(and|or)(\(.*\))$/s.exec(p);
    if (nested) return parseLogic(nested[2], nested[3], Boolean(nested[1]));
    const dot = p.indexOf(".");
    if (dot <= 0) throw parseError("bad logic item", p);
    return parseCondition(unquote(p.slice(0, dot)), p.slice(dot + 1));
  });
  if (!items.length) throw parseError(`${kind} needs at least one condition`);
  return { kind, items, negate };
}

/** The filters of a query string (everything but the reserved keys and the skipped names). */
export function parseFilters(params, skip = new Set()) {
  const filters = [];
  for (const [key, value] of params) {
    if (skip.has(key)) continue;
    if (key === "or" || key === "and") filters.push(parseLogic(key, value));
    else if (key === "not.or" || key === "not.and") filters.push(parseLogic(key.slice(4), value, true));
    else if (!RESERVED.has(key)) {
      if (key.includes(".")) throw parseError("filters on embedded resources are not supported", key);
      filters.push(parseCondition(key, value));
    }
  }
  return filters;
}

export function parseOrder(text) {
  if (!text) return [];
  return splitTopLevel(text).map((item) => {
    const parts = item.trim().split(".");
    const column = unquote(parts.shift() ?? "");
    let dir = "ASC";
    let nulls = "";
    for (const p of parts) {
      if (p === "asc") dir = "ASC";
      else if (p === "desc") dir = "DESC";
      else if (p === "nullsfirst") nulls = " NULLS FIRST";
      else if (p === "nullslast") nulls = " NULLS LAST";
      else throw parseError(`bad order item ${item}`);
    }
    return { column, dir, nulls };
  });
}

function parseCount(text, what) {
  if (text === null || text === undefined) return null;
  if (!/^\d+$/.test(text)) throw parseError(`${what} must be a non-negative integer`, text);
  return Number(text);
}

/** limit and offset from the query, else from a `Range: a-b` header. */
export function parseRange(params, rangeHeader) {
  let limit = parseCount(params.get("limit"), "limit");
  let offset = parseCount(params.get("offset"), "offset");
  if (rangeHeader && limit === null && offset === null) {
    const m = /^(\d+)-(\d*)$/.exec(rangeHeader.trim());
    if (m) {
      offset = Number(m[1]);
      if (m[2] !== "") limit = Math.max(0, Number(m[2]) - offset + 1);
    }
  }
  return { limit, offset };
}

/** `Prefer` header(s) → { return, count, resolution, missing, tx }. */
export function parsePrefer(header) {
  const out = {};
  const text = Array.isArray(header) ? header.join(",") : (header ?? "");
  for (const part of text.split(",")) {
    const [k, v] = part.trim().split("=");
    if (k && v) out[k.trim()] = v.trim();
  }
  return out;
}

/** Builds SQL with numbered parameters. */
export class SqlBuilder {
  constructor() {
    this.params = [];
  }
  param(value) {
    this.params.push(value);
    return "$" + this.params.length;
  }
}

function checkColumn(columns, name, table) {
  if (!columns.has(name)) {
    throw new RestError(400, "42703", `column ${table}.${name} does not exist`);
  }
  return name;
}

function conditionSql(b, cond, qualifier, columns, table) {
  const col = `${qualifier}.${quoteIdent(checkColumn(columns, cond.column, table))}`;
  let sql;
  if (cond.op === "is") sql = `${col} IS ${cond.value.toUpperCase()}`;
  else if (cond.op === "in") sql = `${col} = ANY(${b.param(cond.value)})`;
  else sql = `${col} ${OPS[cond.op]} ${b.param(cond.value)}`;
  return cond.negate ? `NOT (${sql})` : sql;
}

function logicSql(b, node, qualifier, columns, table) {
  if (node.kind === "cond") return conditionSql(b, node, qualifier, columns, table);
  const joiner = node.kind === "or" ? " OR " : " AND ";
  const sql = "(" + node.items.map((n) => logicSql(b, n, qualifier, columns, table)).join(joiner) + ")";
  return node.negate ? `NOT ${sql}` : sql;
}

export function whereSql(b, filters, qualifier, columns, table) {
  if (!filters.length) return "";
  return " WHERE " + filters.map((f) => logicSql(b, f, qualifier, columns, table)).join(" AND ");
}

export function selectListSql(select, columns, table) {
  if (select === "*") return "*";
  return select
    .map((item) => {
      if (item.star) return "*";
      const col = quoteIdent(checkColumn(columns, item.column, table));
      return `${col}${item.cast ? "::" + item.cast : ""} AS ${quoteIdent(item.alias)}`;
    })
    .join(", ");
}

export function orderSql(order, qualifier, columns, table) {
  if (!order.length) return "";
  return " ORDER BY " + order.map((o) => `${qualifier}.${quoteIdent(checkColumn(columns, o.column, table))} ${o.dir}${o.nulls}`).join(", ");
}

export function limitSql(b, { limit, offset }) {
  let sql = "";
  if (limit !== null) sql += ` LIMIT ${b.param(limit)}`;
  if (offset !== null) sql += ` OFFSET ${b.param(offset)}`;
  return sql;
}
