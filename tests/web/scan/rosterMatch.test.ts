import { describe, expect, it } from "vitest";
import { bestRosterMatch, containmentScore, levenshteinScore, matchGroup, matchOcrResult, ocrGroups, rosterForms } from "../../../lib/scan/rosterMatch";

const roster = rosterForms(["Jin", "Kazuya", "Devil Jin", "King", "Jack-8", "Lee", "Leroy"]);
const line = (text: string, x: number, w = 0.12) => ({ text, x, y: 0.1, w, h: 0.05, confidence: 1 });

describe("roster score of one text", () => {
  it.each([
    ["exact name in other case and spacing", "devil  jin", "Devil Jin", 1],
    ["DEVIL JIN read as DEVILJN", "DEVILJN", "Devil Jin", 1 - 1 / 8],
    ["punctuation is not part of the form", "JACK8", "Jack-8", 1],
    ["KAZUYA MISHIMA: containment ratio 6/13 is below 0.5, Levenshtein decides", "KAZUYA MISHIMA", "Kazuya", 6 / 13],
    ["LEROYS contains LEROY at ratio 5/6", "LEROYS", "Leroy", 0.5 + 0.5 * (5 / 6)],
  ])("%s", (_, text, name, score) => {
    const m = bestRosterMatch(text, roster);
    expect(m.name).toBe(name);
    expect(m.score).toBeCloseTo(score, 10);
  });

  it.each([
    ["the printed GOUKI", "GOUKI", "Akuma", 1],
    ["the printed VEGA", "VEGA", "M.Bison", 1],
    ["the English name still", "AKUMA", "Akuma", 1],
  ])("alias forms stand for their English name: %s", (_, text, name, score) => {
    const aliases = (en: string) => ({ Akuma: ["gouki", "豪鬼"], "M.Bison": ["vega"] })[en] ?? [];
    const forms = rosterForms(["Akuma", "Ryu", "M.Bison"], aliases);
    // A Japanese alias has no compare form and adds no entry.
    expect(forms.map((f) => f.form)).toEqual(["AKUMA", "GOUKI", "RYU", "MBISON", "VEGA"]);
    expect(bestRosterMatch(text, forms)).toMatchObject({ name, score });
  });

  it("gives no name to text without letters or digits", () => {
    expect(bestRosterMatch("・・・", roster)).toEqual({ name: null, score: 0, text: "・・・" });
  });

  it("keeps the first roster name on a tie", () => {
    const m = bestRosterMatch("LEX", rosterForms(["Lea", "Leb"]));
    expect(m).toMatchObject({ name: "Lea" });
    expect(m.score).toBeCloseTo(2 / 3);
  });

  it.each([
    ["both empty", "", "", 1],
    ["one edit in four", "ABCD", "ABCE", 0.75],
  ])("Levenshtein score: %s", (_, a, b, s) => expect(levenshteinScore(a, b)).toBeCloseTo(s));

  it.each([
    ["shorter than 4 characters", "JIN", "DEVILJIN", 0],
    ["ratio exactly 0.5", "ABCD", "ABCDEFGH", 0.75],
    ["not contained", "ABCD", "ABXDEF", 0],
  ])("containment score: %s", (_, a, b, s) => expect(containmentScore(a, b)).toBeCloseTo(s));
});

describe("sides and groups of an ocr-result", () => {
  it.each([
    ["centre 0.5 is skipped", 0.44, null],
    ["centre strictly inside the band is skipped", 0.35, null],
    ["centre exactly 0.4 is the left side", 0.34, "left"],
    ["centre exactly 0.6 is the right side", 0.54, "right"],
    ["the template's left line", 0.06, "left"],
    ["the template's right line", 0.8, "right"],
  ])("%s", (_, x, side) => {
    const m = matchGroup([line("KING", x)], roster);
    const got = m.left.name ? "left" : m.right.name ? "right" : null;
    expect(got).toBe(side);
  });

  it("keeps the best line of each side, the first on ties", () => {
    const m = matchGroup([line("KNG", 0.05), line("KING", 0.1), line("JIN", 0.7), line("JIN", 0.8)], roster);
    expect(m.left).toMatchObject({ name: "King", score: 1, text: "KING" });
    expect(m.right).toMatchObject({ name: "Jin", score: 1 });
  });

  it("takes the group with the best total, the first on ties", () => {
    const groups = [
      [line("KNG", 0.06), line("JN", 0.8)],
      [line("KING", 0.06), line("JIN", 0.8)],
      [line("KING", 0.06), line("JIN", 0.8)],
    ];
    const m = matchOcrResult(groups, roster);
    expect(m.left.text).toBe("KING");
    expect(ocrGroups(groups)).toHaveLength(3);
  });

  it("reads a flat list of lines as one group and anything else as none", () => {
    expect(ocrGroups([line("KING", 0.06)])).toHaveLength(1);
    expect(ocrGroups({ text: "KING" })).toEqual([]);
    expect(matchOcrResult(null, roster).left.score).toBe(0);
  });
});
