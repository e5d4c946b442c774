// Hand-made Japanese names against the official ones: which are needed, which override, which repeat.
import { useMemo, useState } from "react";
import { CurationPage, FilterText, fetchRequired, LoadLine, ToggleButton, useLoadOnce } from "../../../lib/curation/CurationKit";
import { matchesFilter, overrideRows, type OverrideKind, type OverrideStatus } from "../../../lib/curation/rules";

// One empty list for every render before the data arrives, so the memos below keep their values.
const NONE: never[] = [];

const asObject = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

async function load() {
  const [overrides, official] = await Promise.all([fetchRequired("ja-overrides.json"), fetchRequired("move-ja-official.json")]);
  return overrideRows(asObject(overrides), asObject(official));
}

const STATUSES: readonly OverrideStatus[] = ["上書き", "必須", "冗長"];

export default function OverrideAuditPage() {
  const loaded = useLoadOnce(load);
  const [status, setStatus] = useState<OverrideStatus | null>(null);
  const [kind, setKind] = useState<OverrideKind | null>(null);
  const [q, setQ] = useState("");
  const rows = loaded.state === "ready" ? loaded.data : NONE;
  const shown = useMemo(
    () => rows.filter((r) => (!status || r.status === status) && (!kind || r.kind === kind) && matchesFilter(q, [r.id, r.name, r.official])),
    [rows, status, kind, q],
  );
  return (
    <CurationPage
      title="オーバーライド監査"
      testId="curation-overrideaudit"
      explain={<p>ja-overrides の手書き名を公式の日本語名と比べます。公式名がないものは「必須」、表記ゆれ（全角英数・波ダッシュ・空白）を除いて同じなら「冗長」、違えば「上書き」です。</p>}
    >
      <LoadLine loaded={loaded} />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <ToggleButton on={status === null} onClick={() => setStatus(null)}>全部 {rows.length}</ToggleButton>
            {STATUSES.map((s) => (
              <ToggleButton key={s} on={status === s} onClick={() => setStatus(s)} testId={`override-status-${s}`}>
                {s} {rows.filter((r) => r.status === s).length}
              </ToggleButton>
            ))}
          </div>
          <div className="trvl-curation-bar">
            <ToggleButton on={kind === null} onClick={() => setKind(null)}>種別:全</ToggleButton>
            <ToggleButton on={kind === "手動名"} onClick={() => setKind("手動名")}>手動名 {rows.filter((r) => r.kind === "手動名").length}</ToggleButton>
            <ToggleButton on={kind === "(n)自動命名"} onClick={() => setKind("(n)自動命名")}>(n)自動命名 {rows.filter((r) => r.kind === "(n)自動命名").length}</ToggleButton>
            <FilterText value={q} onChange={setQ} placeholder="ID・技名で絞り込み" />
          </div>
          <table className="trvl-curation-table">
            <thead>
              <tr>
                <th>状態</th>
                <th>ID</th>
                <th>override 技名</th>
                <th>公式 技名</th>
                <th>origin</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((r) => (
                <tr key={r.id} data-testid="override-row">
                  <td>{r.status}</td>
                  <td className="trvl-curation-mono">{r.id}</td>
                  <td>{r.name}</td>
                  <td>{r.official ?? "—（公式なし）"}</td>
                  <td>{r.origin}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </CurationPage>
  );
}
