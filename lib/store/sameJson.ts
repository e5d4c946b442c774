// Whether two values would write the same canonical JSON, answered without building either text.
// The stamped save compares every card, line and summary item of a sheet with its stored copy on
// each edit; building and sorting their texts was most of an edit's store time.

const leaf = (v: unknown): unknown => (v === undefined || typeof v === "function" || typeof v === "symbol" ? null : v);
const enumerable = Object.prototype.propertyIsEnumerable;

/**
 * `canonicalJson(a) === canonicalJson(b)`, keys in `skip` left out of the two top-level objects
 * (what a record's own fields are compared without: its change stamp, its child lists).
 */
export function sameCanonicalJson(a: unknown, b: unknown, skip?: ReadonlySet<string>): boolean {
  if (a === b) return true;
  const x = leaf(a);
  const y = leaf(b);
  const xo = x !== null && typeof x === "object";
  const yo = y !== null && typeof y === "object";
  // An object's text starts with a bracket, a value's never does.
  if (!xo || !yo) return !xo && !yo && JSON.stringify(x) === JSON.stringify(y);
  if (Array.isArray(x) !== Array.isArray(y)) return false;
  if (Array.isArray(x)) {
    const ys = y as unknown[];
    if (x.length !== ys.length) return false;
    // A hole writes nothing where an undefined entry writes null.
    for (let i = 0; i < x.length; i++) if (i in x !== i in ys || !sameCanonicalJson(x[i], ys[i])) return false;
    return true;
  }
  const xr = x as Record<string, unknown>;
  const yr = y as Record<string, unknown>;
  let count = 0;
  for (const k of Object.keys(xr)) {
    if (skip?.has(k)) continue;
    count++;
    if (!enumerable.call(yr, k) || !sameCanonicalJson(xr[k], yr[k])) return false;
  }
  let other = 0;
  for (const k of Object.keys(yr)) if (!skip?.has(k)) other++;
  return count === other;
}
