import { describe, expect, it } from "vitest";
import {
  comparisonForm, conflictClues, dupCounts, dupRows, groupMoves, hitClass, hitEstimate, hitNumber, hiddenSource, isAirborneHit,
  isDropped, officialIds, overrideRows, residualOf, resolvedRows, submoveCandidates, tessunRow, topResiduals, unresolvedRows,
  type ConflictRow, choose, shownOf, stanceAuditRows, stanceChanged, stanceExport, readChoices, stanceCharLabel, transitionRows,
  realWarnings, hasNoFrames, matchLabel, verdictLabel, isGenericRemark, remarkSummary, adoptedText,
} from "../../../lib/curation/rules";
import type { MoveRecord } from "../../../lib/framedata/types";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import { loadStanceGlossary } from "../../../lib/framedata/stanceGlossary";
import { memoryFetch } from "../framedata/folderFetch";

const move = (over: Partial<MoveRecord>): MoveRecord => ({
  id: "Jin-1", num: 1, cmd: "1", name: "Jab", lvl: "h", dmg: "5", su: "i10", suF: 10, blk: "+1", blkF: 1, hit: "+8", ch: "",
  rec: "", tags: {}, notes: "", video: "", ...over,
});

describe("/dups rows", () => {
  const chars = [
    {
      id: "kazuya",
      name: "Kazuya",
      moves: [
        move({ id: "Kazuya-2", num: 5, cmd: "2" }),
        move({ id: "Kazuya-2", num: 2, cmd: "2" }),
        move({ id: "Kazuya-1", num: 1 }),
        move({ id: "Kazuya-old", num: 7, cmd: "f+2" }),
        move({ id: "Kazuya-f+2", num: null, cmd: "f+2" }),
      ],
    },
    { id: "alisa", name: "Alisa", moves: [move({ id: "Alisa-1", num: null }), move({ id: "Alisa-1", num: 3 })] },
  ];
  const remap = [{ from: "Kazuya-old", cmd: "f+2", to: "Kazuya-f+2" }];
  const rows = dupRows(chars, remap);

  it("lists ids that occur twice after the remap, by character, id and number (none as 0)", () => {
    expect(rows.map((r) => [r.charName, r.id, r.num, r.size])).toEqual([
      ["Alisa", "Alisa-1", null, 2],
      ["Alisa", "Alisa-1", 3, 2],
      ["Kazuya", "Kazuya-2", 2, 2],
      ["Kazuya", "Kazuya-2", 5, 2],
      ["Kazuya", "Kazuya-f+2", null, 2],
      ["Kazuya", "Kazuya-f+2", 7, 2],
    ]);
    expect(dupCounts(rows)).toEqual({ groups: 3, rows: 6, chars: 2 });
  });

  it("drops a row by its key; a row without a number never counts as dropped", () => {
    const ledger = { "Kazuya-2#5": "dup", "Alisa-1#null": "dup" };
    expect(rows.filter((r) => isDropped(r, ledger)).map((r) => `${r.id}#${r.num}`)).toEqual(["Kazuya-2#5"]);
    // An empty ledger leaves every group unresolved; dropping one row of a pair resolves it.
    expect(unresolvedRows(rows, {})).toHaveLength(6);
    expect(unresolvedRows(rows, ledger).map((r) => r.id)).toEqual(["Alisa-1", "Alisa-1", "Kazuya-f+2", "Kazuya-f+2"]);
  });
});

describe("/submoves candidates", () => {
  it.each([
    ["a wiki-only command with the same frames as an official one", [move({ id: "Jin-1" }), move({ id: "Jin-1~b" , cmd: "1~b"})], ["Jin-1"], ["Jin-1~b"]],
    ["different frames stay out", [move({ id: "Jin-1" }), move({ id: "Jin-1~b", blk: "+2" })], ["Jin-1"], []],
    ["without an official list nothing is listed", [move({ id: "Jin-1" }), move({ id: "Jin-1~b" })], [], []],
    ["names are trimmed, empty names left out", [move({ id: "Jin-1", name: " Jab " }), move({ id: "Jin-x", name: "Jab" }), move({ id: "Jin-y", name: "" }), move({ id: "Jin-z", name: "" })], ["Jin-1", "Jin-z"], ["Jin-x"]],
  ])("%s", (_name, moves, official, ids) => {
    const rows = submoveCandidates([{ id: "jin", name: "Jin", moves, official: new Set(official) }]);
    expect(rows.map((r) => r.id)).toEqual(ids);
  });

  it("reads the official ids from a list or an object with moves", () => {
    expect([...officialIds([{ wavuId: "A-1" }, { wavuId: "" }, {}])]).toEqual(["A-1"]);
    expect([...officialIds({ moves: [{ wavuId: "A-2" }] })]).toEqual(["A-2"]);
    expect([...officialIds(null)]).toEqual([]);
  });
});

describe("/hitstate-audit", () => {
  it.each([
    ["+14a", true, 14],
    ["+45a (+30)", true, 45],
    ["±0a", true, 0],
    ["-3a", true, -3],
    [" +20a ", true, 20],
    ["+20", false, 20],
    ["+20d", false, 20],
    ["a", false, 0],
  ])("reads %s as airborne %s with the number %s", (hit, airborne, n) => {
    expect(isAirborneHit(hit)).toBe(airborne);
    expect(hitNumber(hit)).toBe(n);
  });

  it.each([
    ["a named +14a without a state is automatically down", { manual: null, site: null, n: 14, name: "x", spike: false }, "auto", "ダウン濃厚（+15未満は実測100%）"],
    ["a +45a spike is to audit", { manual: null, site: null, n: 45, name: "x", spike: true }, "audit", "Spike＝ダウン寄り（70%）"],
    ["a +45a that is no spike", { manual: null, site: null, n: 45, name: "x", spike: false }, "audit", "コンボ可濃厚（浮き/トルネード・92%）"],
    ["the middle band", { manual: null, site: null, n: 30, name: "x", spike: false }, "audit", "判別不能（中間帯）"],
    ["an unnamed move is automatic", { manual: null, site: null, n: 60, name: "", spike: false }, "auto", "コンボ可濃厚（浮き/トルネード・92%）"],
    ["the site's state decides", { manual: null, site: "ダウン", n: 60, name: "x", spike: false }, "site", "ダウン（tessun）"],
    ["a saved state wins", { manual: "浮き", site: "ダウン", n: 60, name: "x", spike: false }, "audited", "浮き（手動）"],
  ])("%s", (_name, c, cls, text) => {
    expect(hitClass({ manual: c.manual, site: c.site, hitNumber: c.n, name: c.name })).toBe(cls);
    expect(hitEstimate({ manual: c.manual, site: c.site, hitNumber: c.n, spike: c.spike })).toBe(text);
  });
});

describe("/overrideaudit", () => {
  it("compares names without full-width forms, wave dashes and blanks", () => {
    expect(comparisonForm("ＡＢ～　ｃ 〜")).toBe("AB~c~");
  });

  it("sorts override, required, redundant and tells auto names apart", () => {
    const rows = overrideRows(
      {
        "B-1": { name: "Ｆ～パンチ", origin: "manual" },
        "A-1": "旧名",
        "C-1": { name: "10連コンボ", origin: "manual" },
        "D-1": { name: "連携(3)", origin: "manual" },
        "E-1": { name: "x", origin: "auto-combo" },
      },
      { "B-1": "F~パンチ", "A-1": "新名", "E-1": "x" },
    );
    expect(rows.map((r) => [r.id, r.status, r.kind])).toEqual([
      ["A-1", "上書き", "手動名"],
      ["C-1", "必須", "(n)自動命名"],
      ["D-1", "必須", "(n)自動命名"],
      ["B-1", "冗長", "手動名"],
      ["E-1", "冗長", "(n)自動命名"],
    ]);
  });
});

describe("name layers", () => {
  const rows = resolvedRows({
    "Paul-1": { ja: "左ジャブ", layer: "official", group: "g1" },
    "Paul-1,2": { ja: "", layer: "none", group: "g1", parent: "Paul-1", rel: "ext" },
    "Paul-2": { ja: "右", layer: "auto" },
    "Jin-1": { ja: "ジャブ", layer: "official" },
    bad: 3,
  });

  it("groups a character's moves, largest group first, a move without group alone", () => {
    const groups = groupMoves(rows, "Paul", "");
    expect(groups.map((g) => g.members.map((m) => m.id))).toEqual([["Paul-1", "Paul-1,2"], ["Paul-2"]]);
    expect(groupMoves(rows, "Paul", "右").map((g) => g.members[0].id)).toEqual(["Paul-2"]);
    expect(groupMoves(rows, "Paul", "PAUL-1,").map((g) => g.members[0].id)).toEqual(["Paul-1"]);
  });
});

describe("/conflictaudit clues", () => {
  const base: ConflictRow = {
    wavuId: "A-1", official: "名", linkRule: "", linkKey: "", sources: [], geppo7: null, wavuEn: "Jab", enMatch: false,
    shotRow: false, shotOfficial: false, shotSources: false, status: "open", verdictBy: "", verdictNote: "",
  };
  it.each([
    ["none applies", {}, ["—"]],
    ["the screen row beats the screen anywhere", { shotRow: true, shotOfficial: true }, ["ゲーム画面のこの技の行が「名」"]],
    ["an English match linked by the English name is no proof", { enMatch: true, linkRule: "Wavu名=公式EN共有", shotSources: true }, ["攻略側の名前も画面のどこかにある", "英語名一致（Wavu: Jab）", "※紐付け自体が英語名なので根拠にならない"]],
  ])("%s", (_name, over, clues) => {
    expect(conflictClues({ ...base, ...over })).toEqual(clues);
  });
});

describe("/tessun-audit", () => {
  it.each([
    ["phrase keys go longest first, then punctuation and or", "連続ヒットで追加 or 派生", ["連続ヒット", "連続"], "で追加派生"],
    ["nothing left falls back to the text without punctuation", "（連続）", ["連続"], "連続"],
    ["blanks and the ideographic space go", "謎　の 効果・", [], "謎の効果"],
  ])("residual: %s", (_name, fragment, keys, residual) => {
    expect(residualOf(fragment, keys)).toBe(residual);
  });

  it("reads the character's stance names from the loaded glossary, so a transition into one is extracted", async () => {
    configureFrameData({
      fetch: memoryFetch({ "stance-names.json": { reina: { UKZ: "浮月" } }, "stance-names-manual.json": { ja: { reina: { SEN: "閃月" } }, en: {} } }),
      base: "/framedata/t8",
      game: "tekken8",
    });
    await loadStanceGlossary();
    const m = move({ id: "Reina-1", cmd: "1", notes: "" });
    expect(tessunRow(m, "ヒット時に浮月へ", "reina", [])).toMatchObject({ short: "{cond:HIT}{cmd_38}{st:UKZ}", hidden: [] });
    expect(tessunRow(m, "[2]で閃月へ", "reina", [])).toMatchObject({ short: '<img id="cmd_21"/>{cmd_38}{st:SEN}', hidden: [] });
    // another character's stance name is no stance of this one
    expect(tessunRow(m, "ヒット時に浮月へ", "paul", []).short).toBe("{cond:HIT}{cmd_38}{mv:浮月}");
    configureFrameData();
  });

  it("splits the short text into shown and hidden fragments and finds where a hidden one came from", () => {
    const m = move({ id: "Paul-1", cmd: "4", notes: "" });
    const r = tessunRow(m, "カウンターヒット時ダウン、謎の効果（強い、速い）、投げへ", "paul", []);
    expect(r.shown).toEqual(["{cmd_38}{st:THR}"]);
    // The short text splits at every "、"; the raw text is looked up outside brackets.
    expect(r.hidden).toEqual(["{cond:CH}ダウン", "謎の効果（強い", "速い）"]);
    expect(r.residuals).toEqual(["{cond:CH}ダウン", "謎の効果強い", "速い"]);
    expect(hiddenSource(r.raw, r.hidden[1], () => "")).toBe("謎の効果（強い、速い）");
    expect(hiddenSource(r.raw, r.hidden[0], () => "")).toBe("カウンターヒット時ダウン");
    expect(hiddenSource("別の文", `<img id="cmd_5"/>{st:FC}{cmd_38}だ`, (k, c) => `${k}:${c}`)).toBe("[df]st:FC→だ");
    expect(topResiduals([r, r], 2)).toEqual([["{cond:CH}ダウン", 2], ["謎の効果強い", 2]]);
  });
});

describe("/stance-audit choices", () => {
  const rows = stanceAuditRows([
    { key: "paul.DPD", char: "paul", code: "DPD", ja: "デプロイ", defaultShow: true, fromCount: 3 },
    { key: "jack-8.BT", char: "jack-8", code: "BT", ja: "背向け", defaultShow: false, reason: "1技だけ" },
    "junk",
  ]);

  it("stores only choices that differ from the default, and a default chosen again removes the record", () => {
    let c = choose({}, rows[0], false);
    expect(c).toEqual({ "paul.DPD": false });
    expect(shownOf(rows[0], c)).toBe(false);
    c = choose(c, rows[0], true);
    expect(c).toEqual({});
    expect(stanceChanged(rows, c)).toEqual({ version: 2, changed: [] });
    c = choose(c, rows[1], true);
    expect(stanceChanged(rows, c)).toEqual({ version: 2, changed: [{ key: "jack-8.BT", ja: "背向け", show: true }] });
    expect(stanceExport(rows, c, new Date("2026-12-16T00:00:00Z")).rows).toEqual([
      { key: "paul.DPD", ja: "デプロイ", show: true, defaultShow: true, changed: false },
      { key: "jack-8.BT", ja: "背向け", show: true, defaultShow: false, changed: true },
    ]);
  });

  it.each([
    ["{\"a\":true,\"b\":\"x\"}", { a: true }],
    ["not json", {}],
    [null, {}],
    ["[true]", {}],
  ])("reads stored choices %s", (text, choices) => {
    expect(readChoices(text)).toEqual(choices);
  });

  it.each([
    ["jack-8", "JACK-8"],
    ["devil-jin", "DEVIL JIN"],
    ["paul", "PAUL"],
  ])("labels %s as %s", (id, label) => {
    expect(stanceCharLabel(id)).toBe(label);
  });
});

describe("/transitions-audit rows", () => {
  const [a, b] = transitionRows([
    { id: "x", warn: "フレームなし(?表示); 既存技へのルート: 1,2 ;G不一致", blk: "", hit: "", rec: "", total: "" },
    { id: "y", warn: "", blk: "-3", kMatch: "checked", res: "drop" },
  ]);
  it("tells soft warnings from real ones and rows without frames", () => {
    expect(a.warn).toEqual(["フレームなし(?表示)", "既存技へのルート: 1,2", "G不一致"]);
    expect(realWarnings(a)).toEqual(["G不一致"]);
    expect(hasNoFrames(a)).toBe(true);
    expect(hasNoFrames(b)).toBe(false);
    expect([matchLabel(b.kMatch), verdictLabel(b.res), matchLabel(""), verdictLabel("")]).toEqual(["確認済", "不採用", "—", "—"]);
  });
});

describe("/remarks-audit", () => {
  it.each([
    ["ジャブを使った連係", true],
    ["浮かせてからのコンボ", true],
    ["相手の攻撃を受け止めるとパワーアップする", true],
    ["レイジアーツの解説", true],
    ["ヒート中にできること", true],
    ["ヒートシステムの基本", true],
    ["ヒートスマッシュで追撃", false],
    ["コンボの始動技", false],
  ])("counts %s as generic: %s", (text, generic) => {
    expect(isGenericRemark(text)).toBe(generic);
  });

  it("counts every stage but the ambiguous and unmatched ones as matched, in whole percent", () => {
    expect(remarkSummary({ 完全: 10, 表記差: 2, 部分: 3, 断片: 1, 曖昧: 4, なし: 10 }, 30)).toEqual({ matched: 16, percent: 53, full: 10, part: 3, frag: 1, none: 10 });
    expect(remarkSummary({}, 0).percent).toBe(0);
  });

  it("adopts the longest text, the first on a tie", () => {
    expect(adoptedText(["ab", "abcd", "wxyz"])).toBe(1);
    expect(adoptedText([])).toBe(-1);
  });
});
