import { describe, expect, it } from "vitest";
import { HASHTAGS, choosePostText, insightSentences, weightedLength } from "../../../lib/recap/postText";

describe("post text weight", () => {
  it("weighs addresses 23, wide characters 2 and the listed punctuation 1", () => {
    const cases: [string, number][] = [
      ["", 0],
      ["abc", 3],
      ["鉄拳", 4],
      ["한국", 4],
      ["https://example.com/a/very/long/path?x=1", 23],
      ["http://a", 23],
      ["see https://x.example/y now", 4 + 23 + 4],
      ["ftp://x", 7],
      ["\u10ff\u1100", 3],
      ["\u2000\u200d\u200e", 1 + 1 + 2],
      ["\u2010\u201f\u2020", 4],
      ["\u2032\u2037\u2038", 4],
      ["😀", 2],
      ["（勝率50%）", 2 + 4 + 3 + 2],
      [HASHTAGS, 1 + 4 + 1 + 1 + 8 + 1 + 8],
    ];
    for (const [text, want] of cases) expect(weightedLength(text), JSON.stringify(text)).toBe(want);
  });

  it("drops the address, then the insight, and keeps the last form when even it is too long", () => {
    const hashtags = HASHTAGS; // 24
    const address = "https://toravel.example/about/"; // 23
    const insight = ["x".repeat(40) + "."];
    const line = (n: number) => "a".repeat(n);
    // lines + insight + address + hashtags with newlines: n + 1 + 41 + 1 + 23 + 1 + 24 = n + 91.
    const full = choosePostText({ lines: [line(189)], insight, address, hashtags });
    expect(weightedLength(full)).toBe(280);
    expect(full).toContain(address);
    const noAddress = choosePostText({ lines: [line(190)], insight, address, hashtags });
    expect(noAddress).not.toContain(address);
    expect(noAddress).toContain(insight[0]);
    const bare = choosePostText({ lines: [line(214)], insight, address, hashtags });
    expect(bare).toBe(line(214) + "\n" + hashtags);
    const tooLong = choosePostText({ lines: [line(400)], insight, address, hashtags });
    expect(tooLong).toBe(line(400) + "\n" + hashtags);
  });

  it("splits the insight into sentences at white space after a period", () => {
    expect(insightSentences("Weekdays: mostly in the evening. Weekends: mostly late at night.")).toEqual([
      "Weekdays: mostly in the evening.",
      "Weekends: mostly late at night.",
    ]);
    expect(insightSentences("平日は夜に多く開いています")).toEqual(["平日は夜に多く開いています"]);
  });
});
