// How the strategy site's remarks were matched to the official ones, per stage, with the official
// texts nothing matched and the ambiguous collisions.
import { useMemo, useState } from "react";
import { isObject } from "../../../lib/framedata/dataSource";
import { loadMoves, moveDisplayName } from "../../../lib/framedata/framedata";
import type { MoveRecord } from "../../../lib/framedata/types";
import { MoveRowHover } from "../../../lib/sheetpage/hover/MoveRowHover";
import { CurationPage, FilterText, fetchRequired, LoadLine, ToggleButton, useLoadOnce, type Loaded } from "../../../lib/curation/CurationKit";
import { adoptedText, isGenericRemark, matchesFilter, REMARK_STAGES, remarkSummary } from "../../../lib/curation/rules";
import { errorText } from "../../../lib/bridge/errorText";

type Row = [string, string, string, string, string, string];
interface Doc {
  tally: Record<string, number>;
  total: number;
  unmatched: number;
  chars: Array<{ id: string; rows: Row[]; unmatched: string[] }>;
  moves: Map<string, MoveRecord>;
}
interface Ambiguous {
  divergent: number;
  benign: number;
  total: number;
  chars: Array<{ id: string; rows: Array<{ wid: string; klass: string; texts: string[] }> }>;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");

async function load(): Promise<Doc> {
  const doc = await fetchRequired("remarks-audit.json");
  const meta = isObject(doc) && isObject(doc.meta) ? doc.meta : {};
  const chars = (isObject(doc) && Array.isArray(doc.chars) ? doc.chars : []).filter(isObject).map((c) => ({
    id: str(c.id),
    rows: (Array.isArray(c.rows) ? c.rows : []).filter(Array.isArray).map((r) => [0, 1, 2, 3, 4, 5].map((i) => str(r[i])) as Row),
    unmatched: (Array.isArray(c.unmatched) ? c.unmatched : []).map(str).filter(Boolean),
  }));
  const tally: Record<string, number> = {};
  if (isObject(meta.tally)) for (const [k, v] of Object.entries(meta.tally)) if (typeof v === "number") tally[k] = v;
  const lists = await Promise.all(chars.map((c) => loadMoves(c.id)));
  const moves = new Map<string, MoveRecord>();
  for (const list of lists) for (const m of list) if (!moves.has(m.id)) moves.set(m.id, m);
  return { tally, total: typeof meta.total === "number" ? meta.total : 0, unmatched: typeof meta.unmatched === "number" ? meta.unmatched : 0, chars, moves };
}

async function loadAmbiguous(): Promise<Ambiguous> {
  const doc = await fetchRequired("remarks-ambiguous.json");
  const meta = isObject(doc) && isObject(doc.meta) ? doc.meta : {};
  const num = (v: unknown) => (typeof v === "number" ? v : 0);
  return {
    divergent: num(meta.divergent),
    benign: num(meta.benign),
    total: num(meta.total),
    chars: (isObject(doc) && Array.isArray(doc.chars) ? doc.chars : []).filter(isObject).map((c) => ({
      id: str(c.id),
      rows: (Array.isArray(c.rows) ? c.rows : []).filter(isObject).map((r) => ({ wid: str(r.wid), klass: str(r.klass), texts: (Array.isArray(r.texts) ? r.texts : []).map(str) })),
    })),
  };
}

function MoveName({ id, moves }: { id: string; moves: Map<string, MoveRecord> }) {
  const m = moves.get(id);
  const label = moveDisplayName(id, "ja") || m?.name || id;
  return (
    <>
      {label} {m && <MoveRowHover move={m} noBadge />}
    </>
  );
}

type View = { kind: "stage"; stage: string | null } | { kind: "unmatched" } | { kind: "ambiguous" };

export default function RemarksAuditPage() {
  const loaded = useLoadOnce(load);
  const [view, setView] = useState<View>({ kind: "stage", stage: null });
  const [q, setQ] = useState("");
  const [ambiguous, setAmbiguous] = useState<Loaded<Ambiguous> | null>(null);
  const doc = loaded.state === "ready" ? loaded.data : null;

  function showAmbiguous() {
    setView({ kind: "ambiguous" });
    // Fetched only when the view is first chosen.
    if (ambiguous) return;
    setAmbiguous({ state: "loading" });
    loadAmbiguous().then(
      (data) => setAmbiguous({ state: "ready", data }),
      (e: unknown) => setAmbiguous({ state: "error", error: errorText(e) }),
    );
  }

  const stageChars = useMemo(() => {
    if (!doc || view.kind !== "stage") return [];
    return doc.chars
      .map((c) => ({ id: c.id, rows: c.rows.filter((r) => (!view.stage || r[2] === view.stage) && matchesFilter(q, [r[0], r[1], r[3], r[4]])) }))
      .filter((c) => c.rows.length);
  }, [doc, view, q]);

  const s = doc ? remarkSummary(doc.tally, doc.total) : null;
  const unmatchedAll = doc ? doc.chars.flatMap((c) => c.unmatched) : [];
  return (
    <CurationPage title="リマークス紐付け監査（tessun備考 ↔ 公式リマークス）" icon="pick" testId="curation-remarks">
      <LoadLine loaded={loaded} />
      {doc && s && (
        <>
          <p className="trvl-curation-counts">
            備考 {doc.total}件　何らか一致 {s.matched}（{s.percent}%）　／　完全{s.full} 部分{s.part} 断片{s.frag} なし{s.none}　※完全=全言語化可／部分・断片=要レビュー
          </p>
          <div className="trvl-curation-bar">
            <FilterText value={q} onChange={setQ} placeholder="技名・備考で絞り込み" />
            <ToggleButton on={view.kind === "stage" && view.stage === null} onClick={() => setView({ kind: "stage", stage: null })}>全段階</ToggleButton>
            {REMARK_STAGES.map((st) => (
              <ToggleButton key={st} on={view.kind === "stage" && view.stage === st} onClick={() => setView({ kind: "stage", stage: st })}>{st}</ToggleButton>
            ))}
            <ToggleButton on={view.kind === "unmatched"} onClick={() => setView({ kind: "unmatched" })}>公式のみ(tessun無) {doc.unmatched}</ToggleButton>
            <ToggleButton on={view.kind === "ambiguous"} onClick={showAmbiguous}>曖昧衝突(#2) {ambiguous?.state === "ready" ? ambiguous.data.total : doc.tally["曖昧"] ?? 0}</ToggleButton>
          </div>
          {view.kind === "stage" &&
            stageChars.map((c) => (
              <section key={c.id}>
                <h2 style={{ fontSize: 15, margin: "14px 0 4px" }}>{c.id} {c.rows.length}技</h2>
                <table className="trvl-curation-table">
                  <thead>
                    <tr><th>マイニングjp技名</th><th>tessun技名</th><th>段階</th><th>tessunリマークス</th><th>マイニングjp マッチ先</th></tr>
                  </thead>
                  <tbody>
                    {c.rows.map((r, i) => (
                      <tr key={r[5] + i}>
                        <td>{r[0]}</td>
                        <td>{r[1]} {doc.moves.get(r[5]) && <MoveRowHover move={doc.moves.get(r[5])!} noBadge />}</td>
                        <td>{r[2]}</td>
                        <td>{r[3] || "—"}</td>
                        <td>{r[4] || "—"}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </section>
            ))}
          {view.kind === "unmatched" && (
            <>
              <p className="trvl-curation-counts">
                計 {unmatchedAll.length}件／実質 {unmatchedAll.filter((t) => !isGenericRemark(t)).length}件（薄い＝コンボ節/システム/汎用で技対応なし）
              </p>
              {doc.chars
                .filter((c) => c.unmatched.length)
                .map((c) => (
                  <section key={c.id}>
                    <h2 style={{ fontSize: 15, margin: "14px 0 4px" }}>
                      {c.id} {c.unmatched.length}件（実質 {c.unmatched.filter((t) => !isGenericRemark(t)).length}）
                    </h2>
                    <ul>
                      {c.unmatched.map((t, i) => (
                        <li key={i} className={isGenericRemark(t) ? "trvl-curation-pale" : undefined}>{t}</li>
                      ))}
                    </ul>
                  </section>
                ))}
            </>
          )}
          {view.kind === "ambiguous" && ambiguous && (
            <>
              <LoadLine loaded={ambiguous} />
              {ambiguous.state === "ready" && (
                <>
                  <p className="trvl-curation-explain">
                    同じ技に別々の公式リマークスがぶつかったもの。別本文 {ambiguous.data.divergent}（本文が違うので空にした）と詳細違い {ambiguous.data.benign}（いちばん長い本文を採用）。
                  </p>
                  {ambiguous.data.chars.map((c) => (
                    <section key={c.id}>
                      <h2 style={{ fontSize: 15, margin: "14px 0 4px" }}>{c.id}</h2>
                      <table className="trvl-curation-table">
                        <thead>
                          <tr><th>技</th><th>判定</th><th>衝突した本文</th></tr>
                        </thead>
                        <tbody>
                          {c.rows.map((r, i) => {
                            const adopted = r.klass === "詳細違い" ? adoptedText(r.texts) : -1;
                            return (
                              <tr key={r.wid + i}>
                                <td><MoveName id={r.wid} moves={doc.moves} /></td>
                                <td>{r.klass === "別本文" ? "別本文→空" : "詳細違い"}</td>
                                <td>
                                  {r.texts.map((t, k) => (
                                    <div key={k}>
                                      {k === adopted && <span className="trvl-curation-chip">採用</span>}
                                      {t}
                                    </div>
                                  ))}
                                </td>
                              </tr>
                            );
                          })}
                        </tbody>
                      </table>
                    </section>
                  ))}
                </>
              )}
            </>
          )}
        </>
      )}
    </CurationPage>
  );
}
