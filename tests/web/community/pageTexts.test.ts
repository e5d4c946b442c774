// The community pages say the same thing when the data service is not there.
import { describe, expect, it } from "vitest";
import { lookupText } from "../../../lib/texts/texts";

const UNAVAILABLE = { ja: "この機能は現在ご利用いただけません。", en: "This feature is currently unavailable." } as const;

describe("a community page without the data service", () => {
  it.each(["nnpage", "mnpage", "kppage", "pmpage", "cbpage", "clpage"].flatMap((page) => (["ja", "en"] as const).flatMap((lang) => (["tekken8", "sf6"] as const).map((game) => ({ page, lang, game })))))(
    "$page in $lang ($game build) reads the one unavailable text",
    ({ page, lang, game }) => {
      expect(lookupText(`${page}.unavailable`, lang, game)).toBe(UNAVAILABLE[lang]);
    },
  );

  it("reads the combo page's Korean text as the drill page's", () => {
    expect(lookupText("cbpage.unavailable", "ko", "tekken8")).toBe(lookupText("pmpage.unavailable", "ko", "tekken8"));
  });
});
