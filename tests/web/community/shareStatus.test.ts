// The share status as the header and the settings page read it.
import { afterEach, describe, expect, it } from "vitest";
import { shareStatus } from "../../../lib/community/shareStatus";

afterEach(() => shareStatus.clearAll());

describe("share status", () => {
  it("keeps the time a hold began while later runs record it again, so it shows 60 s after it began", () => {
    let told = 0;
    const off = shareStatus.subscribe(() => told++);
    shareStatus.set("prefs", { kind: "held", at: 1_000, detail: "prefs" });
    expect(told).toBe(1);
    shareStatus.set("prefs", { kind: "held", at: 30_000, detail: "prefs" });
    shareStatus.set("prefs", { kind: "held", at: 55_000, detail: "prefs" });
    expect(told).toBe(1);
    expect(shareStatus.nextCheck(55_000)).toBe(61_000);
    expect(shareStatus.overall(60_999)).toBe(null);
    expect(shareStatus.overall(61_000)).toBe("held");
    // a failure of the same target is shown at once and tells the listeners
    shareStatus.set("prefs", { kind: "failed", at: 62_000, detail: "denied" });
    expect(told).toBe(2);
    expect(shareStatus.shown(62_000)).toEqual([{ target: "prefs", kind: "failed", at: 62_000, detail: "denied" }]);
    off();
  });
});
