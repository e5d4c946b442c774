import { describe, expect, it } from "vitest";
import { hangulToKatakana, nameWithReading } from "../../../lib/log/hangul";
import { dateParam, logHref, monthParam, periodParam, withSearch } from "../../../lib/log/logQuery";
import { clipPage, pageCount, pagerItems } from "../../../lib/log/pager";
import { playerGames, recordsOfPlayer } from "../../../lib/log/playerRecords";
import type { MatchLog } from "../../../lib/matchlog/types";

describe("pager", () => {
  it.each([
    [1, 1, ""],
    [1, 3, "1 2 3"],
    [4, 7, "1 2 3 4 5 6 7"],
    [6, 12, "1 … 5 6 7 … 12"],
    [1, 12, "1 2 … 12"],
    [3, 12, "1 2 3 4 … 12"],
    [4, 12, "1 … 3 4 5 … 12"],
    [12, 12, "1 … 11 12"],
  ])("page %i of %i shows %s", (page, pages, shown) => {
    expect(pagerItems(page, pages).map((p) => (p === "gap" ? "…" : p)).join(" ")).toBe(shown);
  });

  it("moves a list of 23 cut to 20 from page 3 to page 2", () => {
    expect(pageCount(23, 10)).toBe(3);
    expect(clipPage(3, 20, 10)).toBe(2);
    expect(clipPage(3, 0, 10)).toBe(1);
  });
});

describe("address parameters", () => {
  it.each([
    ["2024-02-29", "2024-02-29"],
    ["2024-02-30x", null],
    ["2023-02-29", null],
    ["2024-2-01", null],
  ])("date %s reads as %s", (v, want) => expect(dateParam(v)).toBe(want));

  it.each([
    ["2024-12", "2024-12"],
    ["2024-13", null],
    ["2024-12-01", null],
  ])("month %s reads as %s", (v, want) => expect(monthParam(v)).toBe(want));

  it("reads an unknown period as all and never writes all into a link", () => {
    expect(periodParam("year")).toBe("all");
    expect(periodParam("week")).toBe("week");
    expect(logHref("/log/list", { period: "all", name: "a b&c" })).toBe("/log/list?name=a+b%26c");
    expect(logHref("/log/opponents", withSearch("?period=week&opp=x", { period: "all" }))).toBe("/log/opponents?opp=x");
  });
});

describe("Hangul reading", () => {
  it.each([
    ["김", "キム"],
    ["박지성", "パクジソン"],
    ["이 민호", "イ ミンホ"],
    ["Faker박", "Fakerパク"],
    ["abc", "abc"],
  ])("%s reads %s", (name, reading) => expect(hangulToKatakana(name)).toBe(reading));

  it("adds the reading in Japanese only", () => {
    expect(nameWithReading("김", "ja")).toBe("김（キム）");
    expect(nameWithReading("김", "en")).toBe("김");
    expect(nameWithReading("Kim", "ja")).toBe("Kim");
  });
});

describe("records of one opponent player", () => {
  const rec = (id: string, extra: Partial<MatchLog>): MatchLog => ({ id, gameId: "g", oppCharId: "c", source: "auto", createdAt: "2026-01-01T00:00:00Z", ...extra });
  const logs = [
    rec("online", { oppTekkenId: "ABCD1234EFGH" }),
    rec("keyed", { oppNoteKey: "name:Bob", oppName: "Robert" }),
    rec("named", { oppName: "Bob" }),
    rec("named-online", { oppName: "Bob", oppTekkenId: "X" }),
  ];

  it.each([
    ["an online id", "ABCD1234EFGH", ["online"]],
    ["a local name key", "name:Bob", ["keyed", "named"]],
  ])("finds the records of %s", (_, id, ids) => {
    expect(recordsOfPlayer(logs, id).map((r) => r.id)).toEqual(ids);
  });

  it("counts every game that is not a win as a loss", () => {
    expect(playerGames([rec("a", { games: ["win", "draw"] })])).toEqual({ win: 1, loss: 1, total: 2, rate: 0.5 });
  });
});
