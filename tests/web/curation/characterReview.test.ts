import { describe, expect, it } from "vitest";
import {
  addedId, additionsJson, cleanWikiText, decide, grouped, newCandidate, progressOf, readAdditions, readDecisions, reviewExport,
  stepCharacter, totals, type ReviewCandidate, type ReviewCharacter,
} from "../../../lib/curation/characterReview";
import { reviewCharacters, reviewSources } from "../../../lib/curation/characterReviewData";

const cand = (id: string, category: ReviewCandidate["category"], over: Partial<ReviewCandidate> = {}): ReviewCandidate => ({
  id, characterSlug: "zafina", category, text: id + " text", sources: ["wavu"], ...over,
});
const zafina: ReviewCharacter = {
  slug: "zafina", rosterName: "ZAFINA", wavuPage: "Zafina", wavuOriginal: "", sources: [],
  items: [cand("zafina.win.space", "win"), cand("zafina.core.stance", "core"), cand("zafina.system.heat", "system")],
};
const alisa: ReviewCharacter = { ...zafina, slug: "alisa", rosterName: "ALISA", items: [cand("alisa.weakness.x", "weakness", { characterSlug: "alisa" })] };

describe("the character review's rules", () => {
  it("wraps around at both ends of the roster", () => {
    const rows: Array<[number, 1 | -1, number, number]> = [[0, -1, 42, 41], [41, 1, 42, 0], [5, 1, 42, 6], [3, -1, 42, 2], [0, 1, 1, 0], [0, -1, 0, 0]];
    for (const [i, by, n, want] of rows) expect(stepCharacter(i, by, n), `${i}${by > 0 ? "+" : "-"} of ${n}`).toBe(want);
  });

  it("groups by category in page order and leaves empty groups out", () => {
    expect(grouped(zafina.items).map((g) => [g.label, g.items.map((c) => c.id)])).toEqual([
      ["キャラの核", ["zafina.core.stance"]],
      ["主な勝ち方", ["zafina.win.space"]],
      ["固有要素・ヒート", ["zafina.system.heat"]],
    ]);
  });

  it("counts every candidate, added ones too, and keeps no record for a candidate set back to pending", () => {
    const added = [newCandidate("zafina", "weakness", "  横に弱い牽制技が多い  ", "custom.zafina.1")!];
    let d = decide({}, zafina.items[0], "accepted");
    d = decide(d, zafina.items[1], "rewrite");
    d = decide(d, added[0], "rejected");
    expect(totals([zafina, alisa], added, d)).toEqual({ pending: 2, accepted: 1, rewrite: 1, rejected: 1, all: 5 });
    expect(progressOf(zafina, added, d)).toEqual({ done: 3, total: 4 });
    d = decide(d, zafina.items[0], "pending");
    expect(Object.keys(d)).not.toContain("zafina.win.space");
    // A rewrite starts from the candidate's text and keeps the edited text while the status stays.
    expect(d["zafina.core.stance"]).toEqual({ status: "rewrite", text: "zafina.core.stance text" });
    expect(decide(d, zafina.items[1], "rewrite", "書き直し")["zafina.core.stance"]).toEqual({ status: "rewrite", text: "書き直し" });
  });

  it("refuses a blank candidate and trims the text of a new one", () => {
    expect(newCandidate("jin", "core", "   ", "x")).toBeNull();
    expect(newCandidate("jin", "core", "  強い  ", "x")).toMatchObject({ text: "強い", characterSlug: "jin", sources: [], added: true });
  });

  it("makes an added candidate's id from a UUID, or from the time and random digits without one", () => {
    expect(addedId("jin", () => "1b4e28ba-2fa1-11d2-883f-0016d3cca427", 0, Math.random)).toBe("custom.jin.1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    expect(addedId("jin", undefined, 1765880000000, () => 0.5)).toBe("custom.jin.1765880000000-i");
  });

  it("reads stored values defensively and writes additions back in the same shape", () => {
    for (const text of [null, "", "{", "[]", "42"]) {
      expect(readDecisions(text), String(text)).toEqual({});
      expect(readAdditions(text === "[]" ? "{}" : text), String(text)).toEqual([]);
    }
    expect(readDecisions(JSON.stringify({ a: { status: "accepted" }, b: { status: "maybe" }, c: { status: "rewrite", text: "t" }, d: 1 }))).toEqual({
      a: { status: "accepted" }, c: { status: "rewrite", text: "t" },
    });
    const kept = [{ id: "custom.jin.1", characterSlug: "jin", category: "win", text: "t", sources: [] }];
    const stored = JSON.stringify([...kept, { id: "", characterSlug: "jin", category: "win", text: "t" }, { id: "y", characterSlug: "jin", category: "other", text: "t" }]);
    const read = readAdditions(stored);
    expect(read).toHaveLength(1);
    expect(JSON.parse(additionsJson(read))).toEqual(kept);
  });

  it("cleans the wiki's link and emphasis markup and its three entities", () => {
    const rows: Array<[string, string]> = [
      ["[[Zafina movelist|her moves]] are '''odd'''", "her moves are odd"],
      ["[[Tarot]] stance, ''Scarecrow''", "Tarot stance, Scarecrow"],
      ["a&ndash;b&mdash;c&nbsp;d", "a–b—c\u00a0d"],
    ];
    for (const [raw, want] of rows) expect(cleanWikiText(raw)).toBe(want);
  });

  it("exports totals and each candidate with its status and final text", () => {
    const d = decide(decide({}, zafina.items[1], "rewrite", "直した文"), zafina.items[0], "accepted");
    const out = reviewExport([zafina], [], d, new Date("2026-12-16T00:00:00Z"));
    expect(out).toMatchObject({ version: 1, exportedAt: "2026-12-16T00:00:00.000Z", totals: { pending: 1, accepted: 1, rewrite: 1, rejected: 0 } });
    expect(out.characters[0].items.map((c) => [c.id, c.status, c.finalText])).toEqual([
      ["zafina.win.space", "accepted", "zafina.win.space text"],
      ["zafina.core.stance", "rewrite", "直した文"],
      ["zafina.system.heat", "pending", "zafina.system.heat text"],
    ]);
  });
});

describe("the characters under review", () => {
  it("lists the 42 characters in roster order with their wiki names upper-cased", () => {
    const chars = reviewCharacters();
    expect(chars).toHaveLength(42);
    expect(chars.slice(0, 3).map((c) => c.rosterName)).toEqual(["ALISA", "ANNA", "ARMOR KING"]);
    expect(chars.find((c) => c.slug === "devil-jin")).toMatchObject({ rosterName: "DEVIL JIN", wavuPage: "Devil_Jin" });
  });

  it("gives each character its sources in order, leaving out the links a build names no address for", () => {
    const sites = { wavu: "https://wiki.test/", tekkenDocs: "https://docs.test", strategyGuide: "", blog: "https://blog.test/post" };
    const ids = (slug: string, page: string) => reviewSources(slug, page, sites).map((s) => s.id);
    expect(ids("jin", "Jin")).toEqual(["wavu", "wavu-counterplay", "tekkendocs-guide", "tekkendocs-antistrat", "jp-guide"]);
    expect(ids("bob", "Bob")).toEqual(["wavu", "wavu-counterplay"]);
    expect(ids("paul", "Paul")).toEqual(["wavu", "wavu-counterplay", "jp-guide", "blog"]);
    expect(ids("bryan", "Bryan")).toEqual(["wavu", "wavu-counterplay", "tekkendocs-guide", "tekkendocs-antistrat", "jp-guide", "user"]);
    const jin = reviewSources("devil-jin", "Devil_Jin", sites);
    expect(jin.map((s) => s.href)).toEqual([
      "https://wiki.test/t/Devil_Jin", "https://wiki.test/t/Devil_Jin_counterplay", "https://docs.test/t8/devil-jin/guide",
      "https://docs.test/t8/devil-jin/antistrat", "",
    ]);
  });
});
