// errorText: what the native side, the data service and thrown values become as a line of text.
import { describe, expect, it } from "vitest";
import { errorText } from "../../../lib/bridge/errorText";

describe("errorText", () => {
  const cycle: Record<string, unknown> = {};
  cycle.self = cycle;
  it.each([
    ["a native rejection string", "window not found", "window not found"],
    ["an Error", new Error("disk full"), "disk full"],
    ["a data-service error object", { message: "JWT expired", code: "PGRST301" }, "JWT expired"],
    ["an object without a message", { code: 7 }, '{"code":7}'],
    ["a number", 404, "404"],
    ["undefined", undefined, "undefined"],
    ["a cycle", cycle, "[object Object]"],
    ["a BigInt", 10n, "10"],
  ])("turns %s into text", (_what, err, want) => {
    expect(errorText(err)).toBe(want);
  });
});
