// Every move's final display name and the layer it came from.
import { useMemo, useState } from "react";
import { CurationPage, FilterText, fetchRequired, LoadLine, ToggleButton, useLoadOnce } from "../../../lib/curation/CurationKit";
import { agreementMark, matchesFilter, NAME_AUDIT_LIMIT, resolvedRows } from "../../../lib/curation/rules";

// One empty list for every render before the data arrives, so the memos below keep their values.
const NONE: never[] = [];

const LAYERS = ["official", "auto", "override", "id-remap", "kouryaku", "none"] as const;

async function load() {
  const doc = await fetchRequired("resolved-names.json");
  return resolvedRows(doc && typeof doc === "object" ? (doc as Record<string, unknown>) : {});
}

export default function NameAuditPage() {
  const loaded = useLoadOnce(load);
  const [layer, setLayer] = useState<string | null>(null);
  const [char, setChar] = useState("");
  const [q, setQ] = useState("");
  const rows = loaded.state === "ready" ? loaded.data : NONE;
  const chars = useMemo(() => [...new Set(rows.map((r) => r.char))].sort(), [rows]);
  const inChar = useMemo(() => rows.filter((r) => !char || r.char === char), [rows, char]);
  const shown = useMemo(() => inChar.filter((r) => (!layer || r.layer === layer) && matchesFilter(q, [r.id, r.ja, r.en])), [inChar, layer, q]);
  return (
    <CurationPage title="表示名監査（最終表示名＋出所レイヤ）" testId="curation-nameaudit" explain={<p>resolved-names の最終表示名と、その名前がどのレイヤから来たか。</p>}>
      <LoadLine loaded={loaded} />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <ToggleButton on={layer === null} onClick={() => setLayer(null)}>全部 {inChar.length}</ToggleButton>
            {LAYERS.map((l) => (
              <ToggleButton key={l} on={layer === l} onClick={() => setLayer(l)}>
                {l} {inChar.filter((r) => r.layer === l).length}
              </ToggleButton>
            ))}
          </div>
          <div className="trvl-curation-bar">
            <select value={char} onChange={(e) => setChar(e.target.value)} aria-label="キャラ">
              <option value="">全キャラ</option>
              {chars.map((c) => (
                <option key={c} value={c}>{c}</option>
              ))}
            </select>
            <FilterText value={q} onChange={setQ} placeholder="ID・技名で絞り込み" />
          </div>
          {shown.length > NAME_AUDIT_LIMIT && (
            <p className="trvl-curation-warn" data-testid="nameaudit-limit">{shown.length}件中 1,500件のみ表示。フィルタ/検索で絞ってください。</p>
          )}
          <table className="trvl-curation-table">
            <thead>
              <tr>
                <th>レイヤ</th>
                <th>ID</th>
                <th>表示名(ja)</th>
                <th>en</th>
              </tr>
            </thead>
            <tbody>
              {shown.slice(0, NAME_AUDIT_LIMIT).map((r) => (
                <tr key={r.id} data-testid="nameaudit-row">
                  <td>
                    {r.layer} <span title={r.srcAgree.join(", ")}>{agreementMark(r.srcAgree.length)}</span>
                  </td>
                  <td className="trvl-curation-mono">{r.id}</td>
                  <td>{r.ja || "—"}</td>
                  <td className={r.enLayer === "official" ? undefined : r.enLayer === "auto" ? "trvl-curation-ok" : "trvl-curation-pale"} style={r.enLayer === "wavu" ? { fontStyle: "italic" } : undefined}>
                    {r.en || "—"}
                    {r.enLayer === "en-override" && <span className="trvl-curation-chip">EN上書き</span>}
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
