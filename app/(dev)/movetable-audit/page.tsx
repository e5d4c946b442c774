// The whole move table with official names, commands and remarks, the remarks' markup spelled out.
import { useMemo, useState } from "react";
import { tokenizeDetail } from "../../../lib/framedata/commandNotation";
import { isObject } from "../../../lib/framedata/dataSource";
import { CurationPage, FilterText, fetchRequired, LoadLine, useLoadOnce } from "../../../lib/curation/CurationKit";
import { matchesFilter } from "../../../lib/curation/rules";

interface Doc {
  meta: { moves: number; withName: number; withRemarks: number };
  chars: Array<{ id: string; name: string; rows: Array<[string, string, string, string]> }>;
}

async function load(): Promise<Doc> {
  const doc = await fetchRequired("audit-moves.json");
  const meta = isObject(doc) && isObject(doc.meta) ? doc.meta : {};
  const num = (v: unknown) => (typeof v === "number" ? v : 0);
  const chars = (isObject(doc) && Array.isArray(doc.chars) ? doc.chars : []).filter(isObject).map((c) => ({
    id: String(c.id ?? ""),
    name: String(c.name ?? c.id ?? ""),
    rows: (Array.isArray(c.rows) ? c.rows : [])
      .filter(Array.isArray)
      .map((r) => [0, 1, 2, 3].map((i) => (typeof r[i] === "string" ? r[i] : "")) as [string, string, string, string]),
  }));
  return { meta: { moves: num(meta.moves), withName: num(meta.withName), withRemarks: num(meta.withRemarks) }, chars };
}

function Remark({ markup }: { markup: string }) {
  if (!markup) return <>—</>;
  return (
    <>
      {tokenizeDetail(markup).map((t, i) => {
        if (t.kind === "text") return <span key={i}>{t.text}</span>;
        if (t.kind === "arrow") return <span key={i}> {t.text} </span>;
        if (t.kind === "bracket") return <span key={i}>{t.text}</span>;
        if (t.kind === "icon") return <span key={i}>[{t.text}]</span>;
        if (t.kind === "bad") return <span key={i} className="trvl-curation-error">{t.text}</span>;
        return <span key={i} className="trvl-curation-chip">{t.text}</span>;
      })}
    </>
  );
}

export default function MovetableAuditPage() {
  const loaded = useLoadOnce(load);
  const [q, setQ] = useState("");
  const doc = loaded.state === "ready" ? loaded.data : null;
  const chars = useMemo(
    () => (doc ? doc.chars.map((c) => ({ ...c, rows: c.rows.filter((r) => matchesFilter(q, [c.name, r[0], r[1], r[3]])) })).filter((c) => c.rows.length) : []),
    [doc, q],
  );
  return (
    <CurationPage title="技表監査 — 技名 / コマンド / リマークス" icon="pick" testId="curation-movetable">
      <LoadLine loaded={loaded} />
      {doc && (
        <>
          <p className="trvl-curation-warn">リマークスは未検証で、別の技に紐付いていることがあります。技名とコマンドは信頼できます。</p>
          <p className="trvl-curation-counts">
            全{doc.meta.moves}技中　公式技名{doc.meta.withName}・リマークス{doc.meta.withRemarks}　／　<span className="trvl-curation-chip">方向・ボタン等</span> チップ
            <span className="trvl-curation-error"> 赤＝グリフ表にない</span>
          </p>
          <div className="trvl-curation-bar">
            <FilterText value={q} onChange={setQ} placeholder="キャラ・技名・コマンド・リマークスで絞り込み…" />
          </div>
          {chars.map((c) => (
            <section key={c.id}>
              <h2 style={{ fontSize: 15, margin: "14px 0 4px" }}>{c.name} {c.rows.length}技</h2>
              <table className="trvl-curation-table">
                <thead>
                  <tr><th>技名</th><th>コマンド</th><th>リマークス（グリフ展開）</th></tr>
                </thead>
                <tbody>
                  {c.rows.map((r, i) => (
                    <tr key={r[2] + i}>
                      <td>{r[0]}<div className="trvl-curation-pale trvl-curation-mono">{r[2]}</div></td>
                      <td className="trvl-curation-mono">{r[1]}</td>
                      <td><Remark markup={r[3]} /></td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
          ))}
        </>
      )}
    </CurationPage>
  );
}
