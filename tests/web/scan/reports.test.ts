import { describe, expect, it } from "vitest";
import { countFire, cutReport, reportMeta, sendCaptureReport, sendScanReport, type ReportEnv } from "../../../lib/scan/reports";
import { MemoryStorage } from "../../../lib/store/memoryStorage";

function env(send: ReportEnv["send"] = async () => true): ReportEnv & { store: MemoryStorage } {
  const store = new MemoryStorage();
  return { store, storage: () => store as unknown as Storage, installationId: () => "id123456", versionLabel: () => "2.0.0", userAgent: () => "UA/1", send };
}

describe("report size cut", () => {
  const doc = (n: number, z0: string) => ({ src: "fired", data: { strips: Array.from({ length: n }, (_, i) => ({ i, z0 })) } });

  it("leaves a short report alone", () => {
    expect(cutReport('{"a":1}')).toBe('{"a":1}');
  });

  it("drops z0 from the last strips first and keeps the earlier ones", () => {
    const text = JSON.stringify(doc(4, "x".repeat(1500)));
    const out = JSON.parse(cutReport(text));
    expect(out.data.strips.map((s: { z0: unknown }) => s.z0 === null)).toEqual([false, false, true, true]);
    expect(JSON.stringify(out).length).toBeLessThanOrEqual(4300);
  });

  it("removes strips from the end when dropping z0 is not enough", () => {
    const big = { src: "fired", data: { strips: Array.from({ length: 60 }, (_, i) => ({ i, pad: "y".repeat(100), z0: 1 })) } };
    const out = JSON.parse(cutReport(JSON.stringify(big)));
    expect(out.data.strips.length).toBeLessThan(60);
    expect(out.data.strips.every((s: { z0: unknown }) => s.z0 === null)).toBe(true);
    expect(out.data.strips[0].i).toBe(0);
  });

  it("cuts a report that does not parse to its first 4,300 characters", () => {
    expect(cutReport("z".repeat(5000))).toBe("z".repeat(4300));
  });

  it("sends a long JSON report without strips whole, written again as compact JSON", () => {
    const report = { src: "manual", data: { note: "n".repeat(5000), sides: [] } };
    const spaced = JSON.stringify(report, null, 2);
    expect(cutReport(spaced)).toBe(JSON.stringify(report));
    // strips that are not a list count as none
    const odd = { data: { strips: "x".repeat(5000) } };
    expect(cutReport(JSON.stringify(odd))).toBe(JSON.stringify(odd));
  });
});

describe("report meta and caps", () => {
  it("lists the count, fires and twin names, highest count first", () => {
    const e = env();
    countFire(e, false, []);
    countFire(e, true, ["Jin", "Kazuya"]);
    countFire(e, false, ["Kazuya"]);
    expect(reportMeta(e, "scan-miss")).toBe("type: scan-miss\nuserId: id123456\nver: 2.0.0\nn: 1\nfires: 2/1 low\ntwin: Kazuya=2 Jin=1\nua: UA/1");
  });

  it.each([
    ["scan-correct", "toravel.scanCorrectCount", "10"],
    ["scan-sideswap", "toravel.scanSideswapCount", "10"],
    ["scan-answer", "toravel.scanAnswerCount", "10"],
    ["scan-miss", "toravel.scanMissCount", "12"], // no cap for miss reports
  ] as const)("counts confirmed %s reports only: %s reads %s after twelve", async (type, key, count) => {
    let ok = false;
    const e = env(async () => ok);
    expect(await sendScanReport(e, type, "{}")).toBe(false);
    ok = true;
    for (let i = 0; i < 12; i++) await sendScanReport(e, type, "{}");
    expect(e.store.getItem(key)).toBe(count);
    expect(await sendScanReport(e, type === "scan-miss" ? "scan-correct" : "scan-miss", "{}")).toBe(true);
  });

  it("sends each capture reason once, counting only what the service confirmed", async () => {
    const sent: string[] = [];
    let ok = false;
    const e = env(async (_m, meta) => {
      sent.push(meta.split("\n")[0]);
      return ok;
    });
    expect(await sendCaptureReport(e, "capture-fallback", "bad-window", "{}")).toBe(false);
    ok = true;
    expect(await sendCaptureReport(e, "capture-fallback", "bad-window", "{}")).toBe(true);
    expect(await sendCaptureReport(e, "capture-fallback", "bad-window", "{}")).toBe(false);
    expect(await sendCaptureReport(e, "capture-dead", "dead-bad-window", "{}")).toBe(true);
    expect(sent).toEqual(["type: capture-fallback", "type: capture-fallback", "type: capture-dead"]);
  });

  it("sends nothing without a feedback endpoint", async () => {
    expect(await sendScanReport(env(null), "scan-answer", "{}")).toBe(false);
  });
});
