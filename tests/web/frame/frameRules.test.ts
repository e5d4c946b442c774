import { describe, expect, it } from "vitest";
import { depthFromPopState, storedDepth } from "../../../lib/frame/navHistory";
import { decideResidencyDefault, opinionOfStartupState } from "../../../lib/frame/residency";
import { toastDuration } from "../../../lib/frame/toast";
import { headerWidthFor } from "../../../lib/frame/headerRoutes";
import { lastRoutePath } from "../../../lib/frame/routeEffects";
import { sheetLinkTarget } from "../../../lib/frame/Header";
import { isHttpUrl } from "../../../lib/bridge/safeUrl";

describe("navigation depth", () => {
  it.each([
    ["3", 3], ["2.9", 2], ["0", 0], ["-1", 0], ["abc", 0], [null, 0], ["Infinity", 0],
  ])("reads the stored depth %j as %i", (raw, want) => expect(storedDepth(raw)).toBe(want));

  it.each([
    [{ trvlDepth: 2 }, 5, 2],
    [{ trvlDepth: 1.7 }, 5, 1],
    [{ trvlDepth: -1 }, 5, 4],
    [null, 0, 0],
    [{ usr: null, key: "x" }, 3, 2],
  ])("a popstate with %j at depth %i gives %i", (state, current, want) => expect(depthFromPopState(state, current)).toBe(want));
});

describe("residency at start", () => {
  it.each([
    [{ residencyDefaultOnV1: true, residency: false }, "done", null],
    [{ residency: false }, "excluded", { residencyDefaultOnV1: true }],
    [{ residency: true }, "alreadyOn", { residencyDefaultOnV1: true, residencyIntroSeenV1: true }],
    [{}, "turnedOn", { residencyDefaultOnV1: true }],
  ])("decides %j as %s", (settings, decision, patch) => {
    expect(decideResidencyDefault(settings)).toEqual({ decision, patch });
  });

  it.each([
    ["enabled", true], ["disabledByUser", false], ["disabled", null], ["disabledByPolicy", null], [null, null],
  ])("takes the Windows start-up state %j as %j", (state, want) => expect(opinionOfStartupState(state)).toBe(want));
});

describe("toasts", () => {
  it.each([
    ["", 2000], ["a".repeat(50), 3000], ["a".repeat(200), 4500], ["絵文字😀", 2080],
  ])("shows %j for %i ms", (text, ms) => expect(toastDuration(text)).toBe(ms));
});

describe("header", () => {
  it.each([
    ["/", 1080], ["/sheet", 1360], ["/sheet/x", 1360], ["/log/player", 1080], ["/settings", 1080],
    ["/sheets", null], ["/broadcast", null], ["/submoves", null], ["/nothing-here", null],
  ])("on %s has width %j", (path, want) => expect(headerWidthFor(path)).toBe(want));

  it("links the sheet tool to the last matchup the sheet page recorded while its sheets exist", () => {
    // the sheet page records sheet ids: { id } for one sheet, { your, opp, tab } for a pair
    const sheets = [{ id: "sheet-1" }, { id: "sheet-a" }, { id: "sheet-b" }];
    expect(sheetLinkTarget({ lastMatchup: { id: "sheet-1" } }, sheets)).toBe("/sheet?id=sheet-1");
    expect(sheetLinkTarget({ lastMatchup: { your: "sheet-a", opp: "sheet-b", tab: "opponent", ts: 1 } }, sheets)).toBe(
      "/sheet?your=sheet-a&opp=sheet-b&tab=opponent",
    );
    expect(sheetLinkTarget({ lastMatchup: { id: "gone", your: "sheet-a", opp: "sheet-b" } }, sheets)).toBe("/sheet?your=sheet-a&opp=sheet-b");
    expect(sheetLinkTarget({ lastMatchup: { your: "sheet-a", opp: "gone" } }, sheets)).toBe("/characters");
    expect(sheetLinkTarget({ lastMatchup: { your: "char-a", opp: "char-b" } }, sheets)).toBe("/characters");
    expect(sheetLinkTarget({}, sheets)).toBe("/characters");
  });

  it("records routes without a trailing slash", () => {
    expect(lastRoutePath("/log/")).toBe("/log");
    expect(lastRoutePath("/")).toBe("/");
  });
});

describe("keys and links", () => {
  it.each([
    ["https://example.com/", true], ["http://a.b/c?d", true], [" https://x.y ", true],
    ["javascript:alert(1)", false], ["data:text/html,hi", false], ["file:///etc/passwd", false], ["//evil.com", false], ["", false],
  ])("opens %j: %j", (url, want) => expect(isHttpUrl(url)).toBe(want));
});

describe("submit hint", () => {
  it("fills the hint text, and shows the base alone on touch layouts", async () => {
    const { submitHint } = await import("../../../lib/frame/notices");
    const { lookupText } = await import("../../../lib/texts/texts");
    const en = (k: string) => lookupText(k, "en");
    const ja = (k: string) => lookupText(k, "ja");
    expect(submitHint("Save", "note", en, false, "Ctrl+")).toBe("Save (Ctrl+Enter: next note)");
    expect(submitHint("保存", "focus", ja, false, "⌘")).toBe("保存（⌘Enterで次のフォーカス）");
    expect(submitHint("Save", "summary", en, true)).toBe("Save");
  });
});
