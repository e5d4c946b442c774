// A JSON reader that keeps integers JavaScript numbers cannot hold exactly: an integer literal
// outside ±(2^53 − 1) comes back as the text of its digits (with its sign), every other value as
// JSON.parse gives it. The replay API's platform account numbers are such integers.

const WS = new Set([0x20, 0x09, 0x0a, 0x0d]);

export class JsonSyntaxError extends Error {}

export function parseExactJson(text) {
  if (typeof text !== "string") throw new JsonSyntaxError("not a text");
  let i = 0;
  const n = text.length;
  const fail = (what) => {
    throw new JsonSyntaxError(`${what} at offset ${i}`);
  };
  const skip = () => {
    while (i < n && WS.has(text.charCodeAt(i))) i++;
  };
  const NUMBER = /-?(?:0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?/y;

  function value(depth) {
    if (depth > 512) fail("nesting too deep");
    skip();
    const c = text[i];
    if (c === "{") {
      i++;
      const obj = {};
      skip();
      if (text[i] === "}") {
        i++;
        return obj;
      }
      for (;;) {
        skip();
        if (text[i] !== '"') fail("expected a member name");
        const key = string();
        skip();
        if (text[i] !== ":") fail("expected ':'");
        i++;
        const v = value(depth + 1);
        Object.defineProperty(obj, key, { value: v, enumerable: true, writable: true, configurable: true });
        skip();
        if (text[i] === ",") {
          i++;
          continue;
        }
        if (text[i] === "}") {
          i++;
          return obj;
        }
        fail("expected ',' or '}'");
      }
    }
    if (c === "[") {
      i++;
      const arr = [];
      skip();
      if (text[i] === "]") {
        i++;
        return arr;
      }
      for (;;) {
        arr.push(value(depth + 1));
        skip();
        if (text[i] === ",") {
          i++;
          continue;
        }
        if (text[i] === "]") {
          i++;
          return arr;
        }
        fail("expected ',' or ']'");
      }
    }
    if (c === '"') return string();
    if (text.startsWith("true", i)) return (i += 4), true;
    if (text.startsWith("false", i)) return (i += 5), false;
    if (text.startsWith("null", i)) return (i += 4), null;
    NUMBER.lastIndex = i;
    const m = NUMBER.exec(text);
    if (!m) fail("unexpected character");
    i = NUMBER.lastIndex;
    const lit = m[0];
    if (!m[1] && !m[2]) {
      const v = Number(lit);
      return Number.isSafeInteger(v) ? v : lit;
    }
    return Number(lit);
  }

  function string() {
    // From the opening quote to the closing one; JSON.parse does the escapes.
    const start = i;
    i++;
    for (;;) {
      if (i >= n) fail("unterminated text");
      const ch = text.charCodeAt(i);
      if (ch === 0x22) break;
      if (ch === 0x5c) i += 2;
      else if (ch < 0x20) fail("control character in text");
      else i++;
    }
    i++;
    return JSON.parse(text.slice(start, i));
  }

  const out = value(0);
  skip();
  if (i !== n) fail("text after the value");
  return out;
}
