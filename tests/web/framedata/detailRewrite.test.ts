import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  commandGlyphs,
  extractDetail,
  hasJapaneseOutsideTokens,
  ownCommand,
  powerUpFromNotes,
  TAG_ROWS,
} from "../../../lib/framedata/detailRewrite";

const g = (...ns: number[]) => ns.map((n) => `<img id="cmd_${n}"/>`).join("");
const run = (text: string, cmd = "1", notes = "", stances: Record<string, string> = {}) =>
  extractDetail(text, { cmd, notes }, "paul", stances);

describe("the tag table", () => {
  it("has 48 rows, each with labels in three languages and at least one Japanese phrase", () => {
    expect(TAG_ROWS).toHaveLength(48);
    for (const r of TAG_ROWS) {
      expect(r.label.ja && r.label.en && r.label.ko, r.label.ja).toBeTruthy();
      expect(r.ja.length, r.label.ja).toBeGreaterThan(0);
    }
    expect(new Set(TAG_ROWS.map((r) => r.label.ja)).size).toBe(48);
  });

  it.each([
    ["an exact row matches only the whole clause", "ガード時削りダメージあり", ["削り"], ""],
    ["an exact row inside a longer clause is no tag", "ガード時削りダメージあり（大）", [], "{cond:G}削りダメージあり（大）"],
    ["a contained row matches inside a clause", "左横移動に強く追尾する", ["左追尾"], ""],
    ["of one group only the longest phrase counts", "強い返し技", ["強い返し技"], ""],
    ["the low parry phrase beats the other parries of its group", "下段に対する強い捌き効果あり", ["下段捌き"], ""],
    ["rows of different groups in one clause both count", "ヒート回復・防御貫通", ["ヒート回復", "防御貫通"], ""],
    ["labels are not repeated", "体力回復、体力回復あり", ["体力回復"], ""],
    ["a skipped clause is neither tagged nor kept", "相手の背後へ移動、投げ抜け不能", ["投げ抜け不能"], ""],
    ["a sword-only note becomes a tag", "（無刀ノ極中は使用不能）", ["抜刀限定"], ""],
    ["so does one for both use and transition", "無刀ノ極中は使用/移行不能、ダウン", ["抜刀限定"], "ダウン"],
    ["with a heat smash the throw clause goes", "ヒートスマッシュ、ヒット時投げへ", ["ヒートスマッシュ"], ""],
    ["without one the throw clause stays", "ヒット時投げへ", [], "{cond:HIT}{cmd_38}{st:THR}"],
  ])("%s", (_name, text, tags, body) => {
    const r = run(text);
    expect(r.tags).toEqual(tags);
    expect(r.body).toBe(body);
  });
});

describe("transitions named after an input or a situation", () => {
  const stances = { UKZ: "浮月" };
  it.each([
    ["a situation clause into a stance", "ヒット時に浮月へ", "{cond:HIT}{cmd_38}{st:UKZ}"],
    ["a situation clause into a name that is no stance links the name", "ガード時に鬼構えへ", "{cond:G}{cmd_38}{mv:鬼構え}"],
    ["an input and a situation", "[2]でカウンターヒット時に浮月へ", `${g(21)}{cond:CH}{cmd_38}{st:UKZ}`],
    ["直接 goes and a trailing bracket stays", "[2]で直接浮月へ（ディレイ可）", `${g(21)}{cmd_38}{st:UKZ}（ディレイ可）`],
    ["a name longer than 16 characters is no transition", "ヒット時に" + "あ".repeat(17) + "へ", "{cond:HIT}に" + "あ".repeat(17) + "へ"],
  ])("%s", (_name, text, body) => {
    const r = run(text, "1", "", stances);
    expect(r.body).toBe(body);
  });

  it("counts a transition into a stance as extracted", () => {
    expect(run("ヒット時に浮月へ", "1", "", stances).residual).toEqual([]);
  });
});

describe("inputs and commands", () => {
  it.each([
    ["[df]", g(5)],
    ["[1+2]", g(22)],
    ["[WL][WR]", g(24, 29)],
    ["[N][n]", g(35, 35)],
    ["[d～]", g(12)],
    ["[UF]", g(18)],
    ["[zz]", "[zz]"],
  ])("reads the bracket input %s", (text, markup) => {
    expect(run(`謎${text}`, "2").body).toBe(`謎${markup}`);
  });

  it.each([
    ["df+1,2", g(5, 20, 21)],
    ["f,F+2", g(7, 15, 21)],
    ["d+1+2", g(4, 22)],
    ["f~2", g(15, 21)],
    ["1+2*", g(22)],
    ["3+4", g(31)],
  ])("draws the command %s", (cmd, markup) => {
    expect(commandGlyphs(cmd)).toBe(markup);
  });

  it.each([
    ["BT.2", "BT", "2"],
    ["ws1", "WS", "1"],
    ["ss3", "SS", "3"],
    ["1+2", null, "1+2"],
    ["f,F+2", null, "f,F+2"],
  ])("takes %s as stance %s and command %s", (cmd, stance, rest) => {
    expect(ownCommand(cmd)).toEqual({ stance, rest });
  });
});

describe("body markup", () => {
  it.each([
    ["the longest condition phrase wins", "正面地上カウンターヒット時ダウン", "{cond:FCH}ダウン"],
    ["a counter hit", "カウンターヒット時ダウン", "{cond:CH}ダウン"],
    ["a whiff and a block", "空振り時、ガード時", "{cond:WIFF}、{cond:G}"],
    ["a throw", "ヒット時投げへ", "{cond:HIT}{cmd_38}{st:THR}"],
    ["a stop midway", "途中で止めるとタックルへ", "{cond:STOP}{cmd_38}{mv:タックル}"],
    ["a timed power-up", `タイミングよく[2]でパワーアップ`, `{pwr}${g(21)}`],
    ["a delayed power-up", "ディレイでパワーアップ", "{cond:DELAY}{pwr}"],
    ["a low-health power-up", "体力が少ないほどダメージアップ", "{cond:LOWHP}{pwr}"],
    ["a follow-up attack", "[1]の攻撃に繋がる", `{ext}${g(20)}`],
    ["a move link", "ヒット時[3]で奈落落としへ", `{cond:HIT}${g(23)}{cmd_38}{mv:奈落落とし}`],
    ["a cancel", "[b]で攻撃をキャンセル", `${g(6)}{cmd_38}{cxl}`],
    ["a longer or shorter input", "[1]で延長、[2]で短縮", `${g(20)}{n:延長}、${g(21)}{n:短縮}`],
    ["a throw in another direction", "[b]で振り向き投げ", `${g(6)}{n:投げ方向変更}`],
    ["a generic stance name", "しゃがみへ", "{st:FC}"],
    ["standing before a hit stays text", "立ち状態ヒット時", "立ち状態{cond:HIT}"],
    ["the throw-break token", "投げ抜け[1]", `{brk}${g(20)}`],
  ])("%s", (_name, text, body) => {
    expect(run(text, "4").body).toBe(body);
  });

  it("splits the duck, weave and sway shift into four clauses", () => {
    expect(run("ダッキング・ウィービング・スウェーへシフト可", "4").body.split("、")).toEqual([
      `{cmd_38}{st:DCK}${g(7, 23)}{cmd_01}${g(7, 27)}{cmd_02}`,
      `{cmd_38}{st:LWV}${g(23)}`,
      `{cmd_38}{st:RWV}${g(27)}`,
      `{cmd_38}{st:SWY}${g(6, 27)}{cmd_01}${g(6, 23)}{cmd_02}`,
    ]);
  });

  it("turns the character's stance names into codes, longest first, and keeps brackets in one clause", () => {
    const stances = { DGF: "デビル", DVK: "デビルフォーム" };
    expect(run("デビルフォームへ（ヒート中、強化）", "4", "", stances).body).toBe("{st:DVK}（ヒート中、強化）");
  });

  it("drops the command's own stance preamble and its own input echo", () => {
    expect(run("背向け中に[2]ヒット時ダウン", "BT.2").body).toBe("{cond:HIT}ダウン");
    expect(run("[1+2]ヒット時投げへ", "1+2").body).toBe("{cond:HIT}{cmd_38}{st:THR}");
    // The echo stays when the input leads into a phrase with "で".
    expect(run("[1+2]で延長", "1+2").body).toBe(`${g(22)}{n:延長}`);
  });

  it("reads stance alternatives into bracketed stance tokens", () => {
    expect(run("or しゃがみ中に[d][2]", "d+2").body).toBe("({st:FC})");
    expect(run("or 背向け中に[1]", "2").body).toBe(`({st:BT}${g(20)})`);
    // An alternative that is not a stance entry leaves the clause as it was.
    expect(run("or 謎の入力", "2").body).toBe("or 謎の入力");
  });

  it("adds the power-up input of the English notes when the text has none", () => {
    expect(run("ダウン", "1", "* Homing\n* Powered up input: 1+2 or b+1+2").body).toBe(
      `ダウン、{pwr}${g(22)}{cmd_01}${g(6, 22)}{cmd_02}`,
    );
    expect(run(`タイミングよく[2]でパワーアップ`, "1", "* Powered up input: 1+2").body).toBe(`{pwr}${g(21)}`);
    expect(powerUpFromNotes("* Input with 1 for more damage")).toBe(`{pwr}${g(20)}`);
    expect(powerUpFromNotes("* Homing")).toBeNull();
  });

  it("reports clauses that still hold Japanese outside tokens, each once", () => {
    const r = run("謎の効果、謎の効果、カウンターヒット時ダウン", "4");
    expect(r.body).toBe("謎の効果、{cond:CH}ダウン");
    expect(r.residual).toEqual(["謎の効果", "{cond:CH}ダウン"]);
    expect(hasJapaneseOutsideTokens("{st:FC}{mv:奈落}")).toBe(false);
    expect(hasJapaneseOutsideTokens(`${g(1)}で`)).toBe(true);
  });

  it("tags English notes with the English labels and keeps other lines as text", () => {
    const r = extractDetail("* Heat Smash\n* 5 chip damage on block\n* Balcony Break\n* Cannot cause a K.O.", { cmd: "2" }, "paul");
    expect(r.tags).toEqual(["Heat Smash", "Chip", "Cannot K.O."]);
    expect(r.body).toBe("Balcony Break");
    expect(r.residual).toEqual([]);
  });
});

describe("the shipped frame data", () => {
  it("runs every move's notes through the rewriting without throwing", () => {
    const dir = join(__dirname, "..", "..", "..", "public", "framedata", "t8");
    const roster = JSON.parse(readFileSync(join(dir, "index.json"), "utf8")) as { characters: Array<{ id: string }> };
    let moves = 0;
    let tagged = 0;
    for (const { id } of roster.characters) {
      const file = JSON.parse(readFileSync(join(dir, `${id}.json`), "utf8")) as { moves: Array<{ cmd: string; notes: string }> };
      for (const m of file.moves) {
        moves++;
        const r = extractDetail(m.notes, m, id);
        expect(typeof r.body).toBe("string");
        expect(r.residual).toEqual([]);
        if (r.tags.length) tagged++;
      }
    }
    expect(moves).toBeGreaterThan(6000);
    expect(tagged).toBeGreaterThan(500);
  });
});
