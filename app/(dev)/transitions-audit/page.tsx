// Stance transitions and cancels found in the wiki's notes, proposed for promotion into the move lists.
import { useMemo, useState } from "react";
import { CurationPage, FilterText, fetchRequired, LoadLine, useLoadOnce } from "../../../lib/curation/CurationKit";
import {
  hasNoFrames, isSoftWarning, matchesFilter, matchLabel, realWarnings, TRANSITION_CATEGORIES, TRANSITION_CONDITIONS, transitionRows, verdictLabel,
} from "../../../lib/curation/rules";

// One empty list for every render before the data arrives, so the memos below keep their values.
const NONE: never[] = [];

export default function TransitionsAuditPage() {
  const loaded = useLoadOnce(async () => transitionRows(await fetchRequired("transitions-audit.json")));
  const [q, setQ] = useState("");
  const [cat, setCat] = useState("");
  const [onlyMismatch, setOnlyMismatch] = useState(false);
  const [onlyNoFrames, setOnlyNoFrames] = useState(false);
  const [onlyWarn, setOnlyWarn] = useState(false);
  const rows = loaded.state === "ready" ? loaded.data : NONE;
  const shown = useMemo(
    () =>
      rows.filter(
        (r) =>
          (!cat || r.cat === cat) &&
          (!onlyMismatch || r.kMatch === "mismatch") &&
          (!onlyNoFrames || hasNoFrames(r)) &&
          (!onlyWarn || realWarnings(r).length > 0) &&
          matchesFilter(q, [r.id, r.char, r.nameJa, r.dest]),
      ),
    [rows, q, cat, onlyMismatch, onlyNoFrames, onlyWarn],
  );
  const cats = [...new Set(rows.map((r) => r.cat))];
  return (
    <CurationPage
      title="↝ 移行・キャンセル昇格候補（全キャラ）"
      testId="curation-transitions"
      explain={
        <p>
          Wikiの notes から取り出した移行・キャンセルの候補で、まだ技表には入れていません。「不一致」はフレームがもう一つの攻略ソース（kouryaku）と食い違うもの。セルのツールチップに元の文があります。候補はパイプラインで作り直します。
        </p>
      }
    >
      <LoadLine loaded={loaded} hint="（build_candidates.py を実行して transitions-audit.json を生成）" />
      {loaded.state === "ready" && (
        <>
          <p className="trvl-curation-counts">
            候補 {rows.length} 行 / フレームあり {rows.filter((r) => !hasNoFrames(r)).length} / kouryaku一致 {rows.filter((r) => r.kMatch === "ok").length} 不一致{" "}
            {rows.filter((r) => r.kMatch === "mismatch").length} / 警告 {rows.filter((r) => realWarnings(r).length > 0).length}
          </p>
          <div className="trvl-curation-bar">
            <FilterText value={q} onChange={setQ} placeholder="絞り込み（キャラ/id/名前）" />
            <select value={cat} onChange={(e) => setCat(e.target.value)} aria-label="分類">
              <option value="">全分類</option>
              {cats.map((c) => (
                <option key={c} value={c}>{TRANSITION_CATEGORIES[c] ?? c}</option>
              ))}
            </select>
            <label><input type="checkbox" checked={onlyMismatch} onChange={(e) => setOnlyMismatch(e.target.checked)} /> 不一致のみ</label>
            <label><input type="checkbox" checked={onlyNoFrames} onChange={(e) => setOnlyNoFrames(e.target.checked)} /> フレーム無しのみ</label>
            <label><input type="checkbox" checked={onlyWarn} onChange={(e) => setOnlyWarn(e.target.checked)} /> 警告ありのみ</label>
          </div>
          <div className="trvl-curation-scroll">
            <table className="trvl-curation-table">
              <thead>
                <tr>
                  <th>キャラ</th><th>親コマンド＋入力</th><th>合成名</th><th>分類</th><th>G</th><th>H</th><th>CH</th><th>硬直</th>
                  <th>kouryaku G/H</th><th>照合</th><th>裁定</th><th>警告・元文</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((r, i) => (
                  <tr key={r.id + i} data-testid="transitions-row">
                    <td>{i === 0 || shown[i - 1].char !== r.char ? r.char : ""}</td>
                    <td className="trvl-curation-mono" title={r.id}>
                      {r.parentCmd}~{r.input}
                      {r.inputsAll.includes("|") && " (or)"}
                    </td>
                    <td>{r.nameJa || "（親に日本語名なし）"}</td>
                    <td title={r.src}>
                      {TRANSITION_CATEGORIES[r.cat] ?? r.cat}
                      {r.cat === "stance" && r.dest && ` ${r.dest}`}
                      {r.cond && ` ${TRANSITION_CONDITIONS[r.cond] ?? r.cond}`}
                    </td>
                    <td>{r.blk || "?"}</td>
                    <td>{r.hit || "?"}</td>
                    <td>{r.ch || "—"}</td>
                    <td>{r.rec || r.total || "—"}</td>
                    <td>{r.kBlk || r.kHit ? `${r.kBlk || "—"} / ${r.kHit || "—"}` : "—"}</td>
                    <td title={r.kMatch === "checked" ? "実機で確認して裁定済み（差は残るが正はこちら）" : undefined}>{matchLabel(r.kMatch)}</td>
                    <td title={r.resNote}>{verdictLabel(r.res)}</td>
                    <td className="trvl-curation-notes">
                      {realWarnings(r).map((w) => <div key={w} className="trvl-curation-warn">{w}</div>)}
                      {r.warn.filter(isSoftWarning).map((w) => <div key={w} className="trvl-curation-pale">{w}</div>)}
                      <div className="trvl-curation-pale">{r.src}</div>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <p className="trvl-curation-footer">計 {shown.length} 行表示。マスター台帳は spike/transitions 側にあり、このページは書き込みません。</p>
        </>
      )}
    </CurationPage>
  );
}
