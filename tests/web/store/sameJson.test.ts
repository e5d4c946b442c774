import { describe, expect, it } from "vitest";
import { canonicalJson } from "../../../lib/store/localStore";
import { sameCanonicalJson } from "../../../lib/store/sameJson";

const without = (v: unknown, skip: readonly string[]) => {
  if (v === null || typeof v !== "object" || Array.isArray(v)) return v;
  return Object.fromEntries(Object.entries(v).filter(([k]) => !skip.includes(k)));
};

// Pairs whose canonical texts are the same or differ in the ways a stored item and an edited copy
// can: key order, a stamp, a value that writes as null, an added or a dropped field, a nested change.
const sym = Symbol("s");
const hole: unknown[] = [1];
hole[2] = 3;
const cases: Array<[string, unknown, unknown, string[]?]> = [
  ["same object", { a: 1 }, { a: 1 }],
  ["key order", { a: 1, b: [1, { c: "x", d: null }] }, { b: [1, { d: null, c: "x" }], a: 1 }],
  ["changed nested value", { a: { b: [1, 2] } }, { a: { b: [1, 3] } }],
  ["added key", { a: 1 }, { a: 1, b: 2 }],
  ["undefined field writes null", { a: undefined }, { a: null }],
  ["undefined field against a missing one", { a: undefined }, {}],
  ["function and symbol write null", [() => 1, sym], [null, undefined]],
  ["NaN and Infinity write null", [NaN, Infinity], [null, null]],
  ["-0 and 0", [-0], [0]],
  ["string against number", ["1"], [1]],
  ["array against object", [1], { 0: 1 }],
  ["empty array against empty object", [], {}],
  ["object against null", { a: {} }, { a: null }],
  ["hole against undefined", hole, [1, undefined, 3]],
  ["hole against hole", hole, hole.slice()],
  ["a date has no own keys", [new Date(0)], [{}]],
  ["stamp left out", { id: "l1", text: "x", u: "2026-01-01" }, { id: "l1", text: "x", u: "2026-02-01" }, ["u"]],
  ["stamp left out on one side only", { id: "l1", text: "x" }, { id: "l1", text: "x", u: "2026-02-01" }, ["u"]],
  ["child lists left out", { id: "c", label: "a", u: "1", lines: [1] }, { label: "a", id: "c", lines: [2], summaryItems: [] }, ["u", "lines", "summaryItems"]],
  ["own field changed beside left-out keys", { id: "c", label: "a", lines: [1] }, { id: "c", label: "b", lines: [1] }, ["u", "lines"]],
  ["left-out key only nested: still compared", { a: { u: 1 } }, { a: { u: 2 } }, ["u"]],
];

describe("sameCanonicalJson", () => {
  it.each(cases)("%s: answers what comparing the canonical texts answers", (_name, a, b, skip = []) => {
    const want = canonicalJson(without(a, skip)) === canonicalJson(without(b, skip));
    expect(sameCanonicalJson(a, b, skip.length ? new Set(skip) : undefined)).toBe(want);
    expect(sameCanonicalJson(b, a, skip.length ? new Set(skip) : undefined)).toBe(want);
  });
});
