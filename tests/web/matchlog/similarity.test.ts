import { describe, expect, it } from "vitest";
import {
  isIdLike,
  matchName,
  nameSimilarity,
  normalizeName,
  steamIdOf,
  tekkenIdOf,
  type NameCandidate,
} from "../../../lib/matchlog/similarity";

describe("name normalisation", () => {
  it.each([
    ["  カズ ヤ ", "カズヤ"],
    ["山田\u3000太郎", "山田太郎"],
    ["テ ー ト", "テート"],
    ["Kazu ya", "Kazu ya"],
    ["カズ ya", "カズ ya"],
    ["「 鉄 」", "「鉄」"],
  ])("%j becomes %j", (input, want) => {
    expect(normalizeName(input)).toBe(want);
  });
});

describe("name similarity", () => {
  it.each([
    ["Draguno", "Dragunov", 1 - 1 / 8],
    ["lKazuya", "Kazuya", 1], // a noise character in front
    ["Тор", "Top", 1], // Cyrillic look-alikes
    ["ТОР", "top", 1], // capitals fold before the look-alike map
    ["каз", "kaz", 2 / 3], // з has no Latin look-alike
    ["Ｋａｚｕｙａ", "kazuya", 1], // compatibility folding and case
    ["Ka zu|ya", "kazuya", 1], // white space and vertical bars are ignored
    ["DEVILJN", "DEVILJIN", 0.875],
    ["abc", "xyz", 0],
    ["abc", "", 0],
    ["", "abc", 0],
    ["鉄拳", "鉄拳王", 1 - 1 / 3],
    ["😀ab", "ab", 1],
  ])("%j against %j scores %d", (read, name, want) => {
    expect(nameSimilarity(read, name)).toBeCloseTo(want, 10);
  });
});

describe("name matching", () => {
  const strong = (key: string, ...names: string[]): NameCandidate => ({ key, names });
  const weak = (key: string, ...weakNames: string[]): NameCandidate => ({ key, names: [], weakNames });
  it.each([
    ["a strong long name passes at 0.5", ["Draguno"], [strong("id:A", "Dragunov")], { key: "id:A", name: "Dragunov", score: 0.875 }],
    ["a strong short name needs 0.75", ["Kazz"], [strong("id:A", "Kaz")], { key: "id:A", name: "Kaz", score: 0.75 }],
    ["a short strong name misses below 0.75", ["Kbzz"], [strong("id:A", "Kaz")], null],
    ["a weak long name needs 0.7", ["Drxxxnov"], [weak("id:A", "Dragunov")], null],
    ["a weak long name passes at 0.75", ["Dragxnov"], [weak("id:A", "Dragunov")], { key: "id:A", name: "Dragunov", score: 0.875 }],
    ["a weak short name needs 0.9", ["Kazy"], [weak("id:A", "Kazu")], null],
    ["the best read counts", ["zzz", "Kazu"], [weak("id:A", "Kazu")], { key: "id:A", name: "Kazu", score: 1 }],
    ["blank reads give nothing", [" ", ""], [weak("id:A", "Kazu")], null],
    ["blank names are skipped", ["Kazu"], [weak("id:A", " ")], null],
    [
      "0.90 against 0.80 is ambiguous",
      ["abcdefghij"],
      [weak("id:A", "abcdefghix"), weak("id:B", "abcdefghyx")],
      null,
    ],
    [
      "a margin of exactly 0.15 is enough",
      ["abcdefghijklmnopqrst"],
      [strong("id:A", "abcdefghijklmnopqrsx"), strong("id:B", "abcdefghijklmnopxyzx")],
      { key: "id:A", name: "abcdefghijklmnopqrsx", score: 0.95 },
    ],
    [
      "a runner-up below its threshold still counts against the winner",
      ["Draguno", "Kazu"],
      [strong("id:A", "Dragunov"), weak("id:B", "Kazo")],
      null,
    ],
    [
      "the first candidate wins a tie of passes, and the tie is ambiguous",
      ["Nina"],
      [strong("id:A", "Nina"), strong("id:B", "Nina")],
      null,
    ],
    [
      "a candidate's best passing name is the result",
      ["Jin Kazama"],
      [{ key: "id:A", names: ["JinK"], weakNames: ["JinKazama"] }, strong("id:B", "Paul")],
      { key: "id:A", name: "JinKazama", score: 1 },
    ],
  ] as [string, string[], NameCandidate[], unknown][])("%s", (_label, reads, candidates, want) => {
    const got = matchName(reads, candidates);
    if (want === null) expect(got).toBeNull();
    else expect({ ...got!, score: +got!.score.toFixed(6) }).toEqual(want);
  });
});

describe("ids in the name area", () => {
  it.each([
    ["76561198012345678", "76561198012345678"],
    [" 7656 1198 0123 45678 ", "76561198012345678"],
    ["7656119801234567", null], // 16 digits
    ["765611980123456789", null], // 18 digits
    ["76561208012345678", null], // wrong prefix
    ["７６５６１１９８０１２３４５６７８", null], // full-width digits are not a Steam id
  ])("Steam %j → %j", (text, want) => {
    expect(steamIdOf(text)).toBe(want);
  });

  it.each([
    ["ABCD-EFGH-IJKL", "ABCDEFGHIJKL"],
    ["abcd-1234-EF56", "abcd1234EF56"],
    ["ABCD – EFGH – IJKL", "ABCDEFGHIJKL"],
    ["ABCD‐EFGH‑IJKL", "ABCDEFGHIJKL"],
    ["ABCD‒EFGH—IJKL", "ABCDEFGHIJKL"],
    ["ABCD―EFGH−IJKL", "ABCDEFGHIJKL"],
    ["ABCDーEFGHーIJKL", "ABCDEFGHIJKL"],
    ["ＡＢＣＤ－ＥＦＧＨ－ＩＪＫＬ", "ABCDEFGHIJKL"],
    ["ABCD_EFGH_IJKL", null],
    ["ABCDEFGHIJKL", null],
    ["ABC-DEFGH-IJKL", null],
    ["ABCD-EFGH-IJKL-MNOP", null],
    ["ÀBCD-EFGH-IJKL", null],
  ])("TEKKEN id %j → %j", (text, want) => {
    expect(tekkenIdOf(text)).toBe(want);
  });

  it.each([
    ["123456789012", true],
    ["id 1234-5678-9012", true],
    ["12345678901", false],
    ["Kazuya", false],
  ])("id-like %j: %s", (text, want) => {
    expect(isIdLike(text)).toBe(want);
  });
});
