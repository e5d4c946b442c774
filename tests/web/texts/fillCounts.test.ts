// Texts that count several things at once take each count's plural form in every language.
import { describe, expect, it } from "vitest";
import { fillCounts, lookupText, type Lang } from "../../../lib/texts/texts";
import { summaryTitle } from "../../../lib/log/format";

describe("fillCounts", () => {
  const wl = (w: number, l: number, d: number, lang: Lang) => summaryTitle({ win: w, loss: l, draw: d, total: w + l + d } as never, lang);
  it.each([
    ["en", [1, 1, 1], "1 win, 1 loss, 1 draw (3 matches)"],
    ["en", [2, 0, 0], "2 wins, 0 losses, 0 draws (2 matches)"],
    ["en", [0, 1, 0], "0 wins, 1 loss, 0 draws (1 match)"],
    ["en", [1, 0, 0], "1 win, 0 losses, 0 draws (1 match)"],
    ["ja", [1, 1, 1], "1勝 1敗 1分（3マッチ）"],
    ["ja", [0, 1, 0], "0勝 1敗 0分（1マッチ）"],
    ["ko", [1, 1, 1], "1승 1패 1무 (3매치)"],
    ["ko", [0, 1, 0], "0승 1패 0무 (1매치)"],
  ] as const)("the record title in %s for %j", (lang, [w, l, d], want) => {
    expect(wl(w, l, d, lang)).toBe(want);
  });

  it.each([
    ["a single count", "practice.totalDays", { n: 1 }, "1 day total"],
    ["a plural count", "practice.totalDays", { n: 3 }, "3 days total"],
    ["none", "search.resultCount", { n: 0 }, "0 moves"],
    ["one move", "search.resultCount", { n: 1 }, "1 move"],
    ["one column", "cardgrid.cols", { n: 1 }, "1 column"],
  ] as const)("English: %s", (_name, key, values, want) => {
    expect(fillCounts(lookupText(key, "en"), values, "en")).toBe(want);
  });

  it.each([
    ["a word not counted by the number", "Opened {your} vs {opp}", { your: 1, opp: 2 }, "Opened 1 vs 2"],
    ["a count given as text, not a number", "{n} wins", { n: "1" }, "1 wins"],
    ["a capital word keeps its capital", "{n} Wins", { n: 1 }, "1 Win"],
    ["a placeholder with no value stays", "{n} wins", {}, "{n} wins"],
    ["a decimal one is plural in English", "{n} days", { n: 1.5 }, "1.5 days"],
  ] as const)("leaves the rest alone: %s", (_name, text, values, want) => {
    expect(fillCounts(text, values as Record<string, string | number>, "en")).toBe(want);
  });
});
