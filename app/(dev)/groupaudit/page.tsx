// A prototype of move grouping: each character's moves by group, with their parents and relations.
import { useMemo, useState } from "react";
import { CurationPage, FilterText, fetchRequired, LoadLine, useLoadOnce } from "../../../lib/curation/CurationKit";
import { groupMoves, RELATION_LABELS, resolvedRows } from "../../../lib/curation/rules";

// One empty list for every render before the data arrives, so the memos below keep their values.
const NONE: never[] = [];

async function load() {
  const doc = await fetchRequired("resolved-names.json");
  return resolvedRows(doc && typeof doc === "object" ? (doc as Record<string, unknown>) : {});
}

const GROUPS_DRAWN = 120;

export default function GroupAuditPage() {
  const loaded = useLoadOnce(load);
  const [char, setChar] = useState("Paul");
  const [q, setQ] = useState("");
  const rows = loaded.state === "ready" ? loaded.data : NONE;
  const chars = useMemo(() => [...new Set(rows.map((r) => r.char))].sort(), [rows]);
  const groups = useMemo(() => groupMoves(rows, char, q), [rows, char, q]);
  const byId = useMemo(() => new Map(rows.map((r) => [r.id, r])), [rows]);
  const children = useMemo(() => {
    const out = new Map<string, string[]>();
    for (const r of rows) if (r.parent) out.set(r.parent, [...(out.get(r.parent) ?? []), r.id]);
    return out;
  }, [rows]);
  const short = (id: string) => (id.startsWith(char + "-") ? id.slice(char.length + 1) : id);
  return (
    <CurationPage title="技グルーピング試作（group / parent の確認）" testId="curation-groupaudit" explain={<p>resolved-names の group と parent から、キャラごとに技のまとまりを並べます。</p>}>
      <LoadLine loaded={loaded} />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <select value={char} onChange={(e) => setChar(e.target.value)} aria-label="キャラ" data-testid="groupaudit-char">
              {chars.map((c) => (
                <option key={c} value={c}>{c}</option>
              ))}
            </select>
            <FilterText value={q} onChange={setQ} placeholder="技名・コマンドで絞り込み（例: df+1 / トルネード）" />
          </div>
          <table className="trvl-curation-table">
            {groups.slice(0, GROUPS_DRAWN).map((g) => {
              const head = g.members.find((m) => m.layer === "official") ?? g.members[0];
              return (
                <tbody key={g.key} data-testid="groupaudit-group">
                  <tr className="trvl-curation-group-head">
                    <td colSpan={5}>
                      {head.ja || "—"} <span className="trvl-curation-pale">{head.en}</span>
                      {g.members.length > 1 && <span className="trvl-curation-counts"> ルート/派生 {g.members.length}行</span>}
                    </td>
                  </tr>
                  {g.members.map((m) => (
                    <tr key={m.id}>
                      <td className="trvl-curation-mono">{short(m.id)}</td>
                      <td>{m.ja || "—"}</td>
                      <td>
                        {m.rel ? (RELATION_LABELS[m.rel] ?? m.rel) : ""}
                        {m.parent && ` ← ${short(m.parent)}`}
                      </td>
                      <td>{children.has(m.id) && `派生 → ${children.get(m.id)!.map((c) => byId.get(c)?.ja || short(c)).join("・")}`}</td>
                      <td className="trvl-curation-pale">{m.layer}</td>
                    </tr>
                  ))}
                </tbody>
              );
            })}
          </table>
        </>
      )}
    </CurationPage>
  );
}
