// Display names that disagree with the strategy sites, and what is known about each.
import { useState } from "react";
import { CurationPage, fetchRequired, LoadLine, ToggleButton, useLoadOnce } from "../../../lib/curation/CurationKit";
import { conflictClues, conflictConclusion, conflictRows } from "../../../lib/curation/rules";

export default function ConflictAuditPage() {
  const loaded = useLoadOnce(async () => conflictRows(await fetchRequired("name-conflicts.json")));
  const [all, setAll] = useState(false);
  const rows = loaded.state === "ready" ? loaded.data : [];
  const open = rows.filter((r) => r.status === "open");
  const shown = all ? rows : open;
  return (
    <CurationPage title="表示名の食い違いチェック" testId="curation-conflictaudit" explain={<p>表示中の日本語名が攻略サイトの名前と食い違う技。手がかりを見て、名前が正しいかを決めます。</p>}>
      <LoadLine loaded={loaded} />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <ToggleButton on={!all} onClick={() => setAll(false)}>未チェックだけ {open.length}</ToggleButton>
            <ToggleButton on={all} onClick={() => setAll(true)}>全部見る {rows.length}</ToggleButton>
          </div>
          <table className="trvl-curation-table">
            <thead>
              <tr>
                <th>技</th>
                <th>表示中の名前</th>
                <th>どうやって決まったか</th>
                <th>攻略サイトの名前</th>
                <th>手がかり</th>
                <th>結論</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((r, i) => (
                <tr key={r.wavuId + i}>
                  <td className="trvl-curation-mono">{r.wavuId}</td>
                  <td>{r.official}</td>
                  <td>
                    {r.linkRule} <span title={`公式データのキー: ${r.linkKey}`}>（キー {r.linkKey.slice(-7)}）</span>
                  </td>
                  <td>
                    {r.sources.join(" / ")}
                    {r.geppo7 && `（T7では ${r.geppo7}）`}
                  </td>
                  <td>
                    {conflictClues(r).map((c) => (
                      <div key={c}>{c}</div>
                    ))}
                  </td>
                  <td>
                    {conflictConclusion(r)} {r.verdictNote}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </CurationPage>
  );
}
