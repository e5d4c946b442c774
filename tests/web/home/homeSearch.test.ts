import { describe, expect, it } from "vitest";
import { homeSearch, searchEntries, type SearchCharacter } from "../../../lib/home/homeSearch";
import type { Opponents } from "../../../lib/store/opponents";

const roster: SearchCharacter[] = [
  { id: "jin", displayName: "Jin", wavuName: "Jin", nameJa: "ジン", aliases: [] },
  { id: "devil_jin", displayName: "Devil Jin", wavuName: "Devil_Jin", nameJa: "デビルジン", aliases: [] },
  { id: "jun", displayName: "Jun", wavuName: "Jun", nameJa: "ジュン", aliases: [] },
  { id: "jack8", displayName: "Jack-8", wavuName: "Jack-8", nameJa: "ジャック8", aliases: [] },
  { id: "akuma", displayName: "Akuma", wavuName: "Akuma", nameJa: "豪鬼", aliases: ["gouki", "ごうき"] },
  { id: "mbison", displayName: "M.Bison", wavuName: "M. Bison", nameJa: "ベガ", aliases: ["vega"] },
  { id: "armor_king", displayName: "Armor King", wavuName: "Armor_King", nameJa: "アーマーキング", aliases: [] },
  { id: "king", displayName: "King", wavuName: "King", nameJa: "キング", aliases: [] },
  { id: "kuma", displayName: "Kuma", wavuName: "Kuma", nameJa: "クマ", aliases: [] },
  { id: "kazuya", displayName: "Kazuya", wavuName: "Kazuya", nameJa: "カズヤ", aliases: [] },
  { id: "kunimitsu", displayName: "Kunimitsu", wavuName: "Kunimitsu", nameJa: "クニミツ", aliases: [] },
  { id: "xiaoyu", displayName: "Xiaoyu", wavuName: "Ling", nameJa: "シャオユウ", aliases: [] },
];

const name = (n: string, seen = "2026-12-01") => ({ names: [{ name: n, seen, source: "scan" }] });
const opps: Opponents = {
  "tid:3Fh2a9Lm4Q7x": name("Kazumi Fan"),
  "tid:8Rn6GEvTJ4ba": name("AKAZUKI"),
  "tid:1a2b3c4d5e6f": { ...name("Merged One"), mergedInto: "tid:3Fh2a9Lm4Q7x" },
  "name:かずや": name("かずや"),
  "tid:9z9z9z9z9z9z": name("Zed kaz"),
  "tid:7y7y7y7y7y7y": name("kaz prime"),
  "tid:6x6x6x6x6x6x": name("Kazuma"),
};
const pages = [
  { id: "3Fh2a9Lm4Q7x", name: "Kazumi's page" },
  { id: "AbCdEf123456", name: "" },
  { id: "qqqqqqqqqqqq", name: "Pro Kaz" },
  { id: "rrrrrrrrrrrr", name: "kaz daily" },
  { id: "ssssssssssss", name: "KAZ notes" },
];
const search = (q: string) => homeSearch(q, { roster, opponents: opps, pages });

describe("home search: characters", () => {
  it.each([
    ["an exact name first, then names starting with the query, then the rest in roster order", "jin", ["jin", "devil_jin"]],
    ["letters and digits only: a hyphen or a space in the query is ignored", "jack 8", ["jack8"]],
    ["the outside data site's name", "ling", ["xiaoyu"]],
    ["case folded", "KING", ["king", "armor_king"]],
    ["full-width letters", "ＫＩＮＧ", ["king", "armor_king"]],
    ["the Japanese name", "ジン", ["jin", "devil_jin"]],
    ["katakana typed as hiragana", "じゅん", ["jun"]],
    ["half-width katakana", "ｷﾝｸﾞ", ["king", "armor_king"]],
    ["an alternative name", "gouki", ["akuma"]],
    ["an alternative name in hiragana", "ごうき", ["akuma"]],
    ["the punctuation of a name", "m.bison", ["mbison"]],
  ])("%s", (_n, q, ids) => {
    expect(search(q)!.characters.map((c) => c.id)).toEqual(ids);
  });

  it("shows at most five characters, the prefix matches ahead of the others", () => {
    // "k": King, Kuma, Kazuya and Kunimitsu start with it; of the others Jack-8 comes first in the roster.
    expect(search("k")!.characters.map((c) => c.id)).toEqual(["king", "kuma", "kazuya", "kunimitsu", "jack8"]);
  });

  it("shows no list at all for an empty or blank query", () => {
    expect(search("")).toBeNull();
    expect(search("   ")).toBeNull();
  });
});

describe("home search: players and pages", () => {
  it("matches players by name, names starting with the query first, merged players skipped, at most three", () => {
    const r = search("kaz")!;
    expect(r.players.map((p) => p.name)).toEqual(["kaz prime", "Kazuma", "Kazumi Fan"]);
    expect(r.players.every((p) => p.name !== "Merged One")).toBe(true);
  });

  it("finds a player's name in hiragana from katakana typed", () => {
    expect(search("カズヤ")!.players.map((p) => p.key)).toEqual(["name:かずや"]);
  });

  it.each([
    ["three characters of an id do not search ids", "GEv", []],
    ["four characters do", "GEvT", ["8Rn6GEvTJ4ba"]],
    ["spaces and hyphens are left out and case does not matter", "8rn6-gevt j4", ["8Rn6GEvTJ4ba"]],
  ])("%s", (_n, q, keys) => {
    expect(search(q)!.players.map((p) => p.key)).toEqual(keys);
  });

  it("links a player to the match log by online id and marks one with a public page", () => {
    const hit = search("Kazumi")!.players[0];
    expect(hit).toEqual({ to: "/log/player/?id=3Fh2a9Lm4Q7x", key: "3Fh2a9Lm4Q7x", name: "Kazumi Fan", hasPage: true });
    expect(search("かずや")!.players[0].to).toBe("/log/player/?id=name%3A%E3%81%8B%E3%81%9A%E3%82%84");
  });

  it("matches pages by name with names starting with the query first, at most three", () => {
    expect(search("kaz")!.pages.map((p) => p.id)).toEqual(["3Fh2a9Lm4Q7x", "rrrrrrrrrrrr", "ssssssssssss"]);
  });

  it.each([
    ["an exact 12-character id, hyphens and case aside", "abcd-ef12-3456", ["AbCdEf123456"]],
    ["part of an id is not a page id", "AbCdEf12345", []],
  ])("finds a page by %s", (_n, q, ids) => {
    expect(search(q)!.pages.map((p) => p.id)).toEqual(ids);
  });

  it("ends the list with the entry that opens the search page for the query", () => {
    const r = search(" jin & co ")!;
    expect(r.seeAll).toBe("/search/?q=jin%20%26%20co");
    const entries = searchEntries(search("kaz")!);
    expect(entries.map((e) => e.kind)).toEqual(["character", "player", "player", "player", "page", "page", "page", "seeAll"]);
  });
});
