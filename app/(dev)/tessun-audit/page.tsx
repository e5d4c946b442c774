// How much of the strategy site's move details the rewriting turns into tags and markup, and what
// Japanese is left over (the residuals hint at the next phrase or tag to add).
import { useMemo, useState } from "react";
import { condLabel } from "../../../lib/framedata/commandNotation";
import { loadRoster, toMoveRecord } from "../../../lib/framedata/framedata";
import { fetchDataFile, isObject } from "../../../lib/framedata/dataSource";
import { loadStanceGlossary, stanceName } from "../../../lib/framedata/stanceGlossary";
import { DetailMarkup } from "../../../lib/sheetpage/hover/DetailMarkup";
import { CurationPage, FilterText, fetchOptionalObject, fetchRequired, LoadLine, ToggleButton, useLoadOnce } from "../../../lib/curation/CurationKit";
import { hiddenSource, matchesFilter, tessunRow, topResiduals, type TessunRow } from "../../../lib/curation/rules";

// One empty list for every render before the data arrives, so the memos below keep their values.
const NONE: never[] = [];

/** One Japanese text per move id; a value may also be { ja: text }. */
function detailTexts(doc: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (!isObject(doc)) return out;
  for (const [id, v] of Object.entries(doc)) {
    if (typeof v === "string") out[id] = v;
    else if (isObject(v) && typeof v.ja === "string") out[id] = v.ja;
  }
  return out;
}

async function load() {
  const [site, overrides, phrases, roster] = await Promise.all([
    fetchRequired("move-detail-tessun.json"),
    fetchOptionalObject("move-detail-tessun-overrides.json"),
    fetchOptionalObject("detail-phrases-en.json"),
    loadRoster(),
    // the rewriting reads each character's stance names from it
    loadStanceGlossary(),
  ]);
  const texts = { ...detailTexts(site), ...detailTexts(overrides) };
  const keys = Object.keys(phrases);
  const chars: Array<{ id: string; rows: TessunRow[] }> = [];
  for (const c of roster) {
    const doc = await fetchDataFile(`${c.id}.json`);
    const moves = isObject(doc) && Array.isArray(doc.moves) ? doc.moves.filter(isObject).map((r) => toMoveRecord(r)) : [];
    const rows = moves.filter((m) => texts[m.id]).map((m) => tessunRow(m, texts[m.id], c.id, keys));
    if (rows.length) chars.push({ id: c.id, rows });
  }
  return chars;
}

const plainLabel = (charId: string) => (kind: "st" | "cond", code: string) =>
  kind === "st" ? (stanceName(code, charId) ?? code) : condLabel(code, "ja");

export default function TessunAuditPage() {
  const loaded = useLoadOnce(load);
  const [q, setQ] = useState("");
  const [onlyHidden, setOnlyHidden] = useState(false);
  const chars = loaded.state === "ready" ? loaded.data : NONE;
  const all = useMemo(() => chars.flatMap((c) => c.rows), [chars]);
  const complete = all.filter((r) => !r.hidden.length).length;
  const filtering = q.trim() !== "" || onlyHidden;
  const shownChars = useMemo(
    () =>
      chars
        .map((c) => ({
          id: c.id,
          rows: c.rows.filter((r) => (!onlyHidden || r.hidden.length > 0) && matchesFilter(q, [r.cmd, r.name, r.raw, r.hidden.join("、")])),
        }))
        .filter((c) => c.rows.length),
    [chars, q, onlyHidden],
  );
  const shownCount = shownChars.reduce((n, c) => n + c.rows.length, 0);
  const top = useMemo(() => topResiduals(all), [all]);
  const pct = all.length ? Math.round((complete / all.length) * 100) : 0;
  return (
    <CurationPage
      title="tessun技詳細 抽出監査（タグ／短文化 vs 未抽出）"
      icon="pick"
      testId="curation-tessun"
      explain={<p>攻略サイトの技詳細を、完成した詳細マークアップを作るのと同じ書き換えに通した結果です。「、」で区切った断片のうち、トークンを除いてもかなや漢字が残るものが未抽出です。</p>}
    >
      <LoadLine loaded={loaded} text="読み込み中…（全キャラ走査）" />
      {loaded.state === "ready" && (
        <>
          <p className="trvl-curation-counts" data-testid="tessun-summary">
            全体 {all.length}　完全抽出 {complete}（{pct}%）　未抽出残あり {all.length - complete}　／　表示中 {shownCount}技{filtering && "（絞り込み中）"}
          </p>
          <div className="trvl-curation-bar">
            <FilterText value={q} onChange={setQ} placeholder="コマンド・技名・残JPで絞り込み" />
            <ToggleButton on={onlyHidden} onClick={() => setOnlyHidden(!onlyHidden)}>未抽出ありだけ</ToggleButton>
          </div>
          <div>
            <span className="trvl-curation-counts">未抽出の残JP（頻度順＝次に足すべきテンプレ/タグの手がかり）</span>
            <div>
              {top.map(([text, n]) => (
                <button
                  type="button"
                  key={text}
                  className="trvl-curation-chip"
                  onClick={() => {
                    setQ(text);
                    setOnlyHidden(true);
                  }}
                >
                  {text} ×{n}
                </button>
              ))}
            </div>
          </div>
          {shownChars.map((c) => (
            <section key={c.id}>
              <h2 style={{ fontSize: 15, margin: "14px 0 4px" }}>
                {c.id} {c.rows.length}技
              </h2>
              <table className="trvl-curation-table">
                <thead>
                  <tr>
                    <th>技</th>
                    <th>生tessun</th>
                    <th>タグ</th>
                    <th>短文(表示)</th>
                    <th>隠れ(未抽出)</th>
                    <th>Wavu notes(英)</th>
                  </tr>
                </thead>
                <tbody>
                  {c.rows.map((r) => {
                    const sources = [...new Set(r.hidden.map((h) => hiddenSource(r.raw, h, plainLabel(c.id))))];
                    return (
                      <tr key={r.id}>
                        <td className="trvl-curation-mono" title={r.id}>{r.cmd}</td>
                        <td>{r.raw}</td>
                        <td>{r.tags.map((t) => <span key={t} className="trvl-curation-chip">{t}</span>)}</td>
                        <td><DetailMarkup markup={r.shown.join("、")} charId={c.id} lang="ja" /></td>
                        <td>{sources.length ? sources.map((s) => <div key={s}>{s}</div>) : "—"}</td>
                        <td className="trvl-curation-pale">{r.notes}</td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </section>
          ))}
        </>
      )}
    </CurationPage>
  );
}
