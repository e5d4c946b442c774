// A small TOML reader for the move-data files: comments, `[table]` and `[[array of tables]]` headers
// (dotted names), and `key = value` with basic and literal strings, integers, floats, booleans and
// arrays (which may span lines). Anything else is an error naming the line, never a silent skip.

export class TomlError extends Error {
  constructor(message, line) {
    super(`line ${line}: ${message}`);
    this.line = line;
  }
}

const ESCAPES = { b: "\b", t: "\t", n: "\n", f: "\f", r: "\r", '"': '"', "\\": "\\" };

export function parseToml(text) {
  const root = {};
  let table = root;
  let pos = 0;
  let line = 1;
  const src = String(text).replace(/\r\n/g, "\n");

  const fail = (msg) => {
    throw new TomlError(msg, line);
  };
  const skipBlank = (newlines) => {
    for (;;) {
      const c = src[pos];
      if (c === " " || c === "\t") pos++;
      else if (c === "#") while (pos < src.length && src[pos] !== "\n") pos++;
      else if (newlines && c === "\n") {
        pos++;
        line++;
      } else return;
    }
  };
  const bareKey = () => {
    const m = /^[A-Za-z0-9_-]+/.exec(src.slice(pos, pos + 200));
    if (!m) fail("expected a key");
    pos += m[0].length;
    return m[0];
  };
  const key = () => {
    skipBlank(false);
    const parts = [src[pos] === '"' ? basicString() : bareKey()];
    for (;;) {
      skipBlank(false);
      if (src[pos] !== ".") return parts;
      pos++;
      skipBlank(false);
      parts.push(src[pos] === '"' ? basicString() : bareKey());
    }
  };
  const basicString = () => {
    pos++;
    let out = "";
    while (pos < src.length) {
      const c = src[pos];
      if (c === '"') {
        pos++;
        return out;
      }
      if (c === "\n") fail("unterminated string");
      if (c === "\\") {
        const e = src[pos + 1];
        if (e === "u" || e === "U") {
          const n = e === "u" ? 4 : 8;
          const hex = src.slice(pos + 2, pos + 2 + n);
          if (!/^[0-9A-Fa-f]+$/.test(hex) || hex.length !== n) fail("bad unicode escape");
          out += String.fromCodePoint(parseInt(hex, 16));
          pos += 2 + n;
          continue;
        }
        if (!Object.hasOwn(ESCAPES, e)) fail(`bad escape \\${e}`);
        out += ESCAPES[e];
        pos += 2;
        continue;
      }
      out += c;
      pos++;
    }
    return fail("unterminated string");
  };
  const literalString = () => {
    const end = src.indexOf("'", pos + 1);
    const nl = src.indexOf("\n", pos + 1);
    if (end < 0 || (nl >= 0 && nl < end)) fail("unterminated string");
    const s = src.slice(pos + 1, end);
    pos = end + 1;
    return s;
  };
  const value = () => {
    skipBlank(false);
    const c = src[pos];
    if (c === '"') {
      if (src.startsWith('"""', pos)) fail("multi-line strings are not supported");
      return basicString();
    }
    if (c === "'") return literalString();
    if (c === "[") {
      pos++;
      const arr = [];
      for (;;) {
        skipBlank(true);
        if (src[pos] === "]") {
          pos++;
          return arr;
        }
        arr.push(value());
        skipBlank(true);
        if (src[pos] === ",") pos++;
        else if (src[pos] !== "]") fail("expected , or ] in an array");
      }
    }
    if (c === "{") fail("inline tables are not supported");
    const m = /^[^\s,\]#]+/.exec(src.slice(pos, pos + 100));
    if (!m) fail("expected a value");
    const word = m[0];
    pos += word.length;
    if (word === "true") return true;
    if (word === "false") return false;
    if (/^[+-]?(0|[1-9](_?\d)*)$/.test(word)) return Number(word.replace(/_/g, ""));
    if (/^[+-]?\d+(\.\d+)?([eE][+-]?\d+)?$/.test(word)) return Number(word);
    return fail(`bad value ${word}`);
  };
  const descend = (obj, parts, arrayLast) => {
    let cur = obj;
    parts.forEach((p, i) => {
      const last = i === parts.length - 1;
      if (last && arrayLast) {
        if (!Object.hasOwn(cur, p)) cur[p] = [];
        if (!Array.isArray(cur[p])) fail(`${p} is not an array of tables`);
        const t = {};
        cur[p].push(t);
        cur = t;
        return;
      }
      if (!Object.hasOwn(cur, p)) cur[p] = {};
      let next = cur[p];
      // A dotted header below an array of tables names its last element.
      if (Array.isArray(next)) next = next[next.length - 1];
      if (typeof next !== "object" || next === null) fail(`${p} is not a table`);
      cur = next;
    });
    return cur;
  };

  for (;;) {
    skipBlank(true);
    if (pos >= src.length) return root;
    if (src[pos] === "[") {
      const array = src[pos + 1] === "[";
      pos += array ? 2 : 1;
      const parts = key();
      if (!src.startsWith(array ? "]]" : "]", pos)) fail("unclosed table header");
      pos += array ? 2 : 1;
      table = descend(root, parts, array);
    } else {
      const parts = key();
      skipBlank(false);
      if (src[pos] !== "=") fail("expected =");
      pos++;
      const v = value();
      const holder = descend(table, parts.slice(0, -1), false);
      const k = parts[parts.length - 1];
      if (Object.hasOwn(holder, k)) fail(`duplicate key ${k}`);
      holder[k] = v;
    }
    skipBlank(false);
    if (pos < src.length && src[pos] !== "\n") fail("unexpected text after a value");
  }
}
