// A store holding something in every field of the backup document.
import * as S from "../../../lib/store/localStore";
import * as R from "../../../lib/store/records";
import * as L from "./recordLists";
import * as O from "../../../lib/store/opponents";
import { K } from "../../../lib/store/keys";
import { sheetStore, addCardSummaryTombstone, addCardTombstones, addLineTombstones, addSheetNoteTombstones, addSummaryItemTombstones } from "../../../lib/store/sheets";

export async function fillStore(): Promise<void> {
  S.writeJson(K.games, [{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]);
  S.writeJson(K.characters, [
    { id: "char-a", gameId: "tekken8", name: "ブライアン", nameEn: "Bryan" },
    { id: "char-b", gameId: "tekken8", name: "ロウ", nameEn: "Law" },
  ]);
  await sheetStore.saveSheet({
    id: "sheet-1",
    gameId: "tekken8",
    characterId: "char-b",
    createdAt: "2026-01-01T00:00:00.000Z",
    touched: true,
    planSeeded: 2,
    cards: [
      {
        id: "card-1",
        sheetId: "sheet-1",
        label: "下段",
        tab: "moves",
        order: 0,
        lines: [
          { id: "line-1", cardId: "card-1", order: 0, moveRef: { wavuId: "Law-d+3" }, text: "しゃがみ", pinned: true, u: "2026-02-01T00:00:00.000Z" },
        ],
        summaryItems: [{ id: "sum-1", text: "まとめ", order: 0, u: "2026-02-01T00:00:00.000Z" }],
        adoptedSummaries: [{ id: "cs-9", text: "共有" }],
        u: "2026-02-01T00:00:00.000Z",
      },
    ],
    notes: [{ id: "note-9", text: "対策メモ", order: 0, u: "2026-02-01T00:00:00.000Z" }],
  });
  S.patchSettings({ lang: "en", cmdNotation: "std", autoScan: true, lastRoute: { path: "/x", ts: 1 } });
  S.writeJson(K.settings, { ...S.readSettings(), recentOpponents: ["char-b"], recentOpponentsAt: { "char-b": 5 } });
  S.writeJson(K.moveMemos, { "Law-1": "古いメモ" });
  R.saveMoveNotes("Law-2", [{ id: "note-a", text: "速い" }]);
  R.saveMoveNotes("Law-3", [{ id: "note-b", text: "消す" }]);
  R.saveMoveNotes("Law-3", []);
  R.saveMoveStep("Law-4", { l: "○", r: "×", ra: true });
  R.saveMoveStep("Law-5", { l: "○" });
  R.saveMoveStep("Law-5", {});
  R.togglePlayed("Bryan");
  R.togglePlayed("Law");
  R.togglePlayed("Law");
  R.toggleAttend("ev-1");
  R.toggleAttend("ev-2");
  R.toggleAttend("ev-2");
  R.markNoticesRead(["notice-1"]);
  O.recordOpponentNames([{ oppId: "name:Foo", name: "Foo", seen: "2026-02-01T00:00:00.000Z", source: "ocr" }]);
  O.saveOpponentMemo("name:Foo", [{ id: "pnl-1", text: "上段が多い" }], { "char-a": [{ id: "pnl-2", text: "横移動" }] });
  R.adoptNote("Law-2", { id: "adopt-1", text: "共有メモ" });
  R.adoptNote("Law-2", { id: "adopt-2", text: "消す" });
  R.unadoptNote("Law-2", "adopt-2");
  R.adoptMatchupNote("char-b", { id: "am-1", text: "相性" });
  R.adoptMatchupNote("char-b", { id: "am-2", text: "消す" });
  R.unadoptMatchupNote("char-b", "am-2");
  S.saveMatchLog({ id: "mlog-1", gameId: "tekken8", oppCharId: "char-b", createdAt: "2026-02-01T00:00:00.000Z", result: "win" });
  S.saveMatchLog({ id: "mlog-2", gameId: "tekken8", oppCharId: "char-b", createdAt: "2026-02-01T00:00:00.000Z" });
  S.deleteMatchLog("mlog-2");
  for (const [save, del] of [
    [L.saveDrill, L.deleteDrill],
    [L.saveCombo, L.deleteCombo],
    [L.saveClip, L.deleteClip],
    [L.saveFocusItem, L.deleteFocusItem],
  ] as const) {
    save({ id: "keep", charId: "char-b", createdAt: "2026-02-01T00:00:00.000Z" });
    save({ id: "gone", charId: "char-b", createdAt: "2026-02-01T00:00:00.000Z" });
    del("gone");
  }
  L.setCheck("keep", "2026-02-01", "ok");
  L.setCheck("keep", "2026-02-02");
  L.clearCheck("keep", "2026-02-02");
  addCardTombstones(["card-x"]);
  addLineTombstones(["line-x"]);
  addSummaryItemTombstones(["sum-x"]);
  addSheetNoteTombstones(["note-x"]);
  addCardSummaryTombstone("sheet-1", " 下段 ");
}
