// Name links the pipeline could not settle alone, waiting for a person.
import { useState } from "react";
import { CurationPage, fetchRequired, LoadLine, ToggleButton, useLoadOnce } from "../../../lib/curation/CurationKit";
import { isObject } from "../../../lib/framedata/dataSource";

interface ReviewRow {
  type: string;
  wavuId: string;
  officialJa: string;
  officialEn: string;
  wavuEn: string | null;
  align: string;
  placeholder: boolean;
  star: boolean;
  resolved: boolean;
  current: string;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

async function load(): Promise<ReviewRow[]> {
  const doc = await fetchRequired("name-review.json");
  return (Array.isArray(doc) ? doc : []).filter(isObject).map((v) => ({
    type: text(v.type),
    wavuId: text(v.wavuId),
    officialJa: text(v.officialJa),
    officialEn: text(v.officialEn),
    wavuEn: typeof v.wavuEn === "string" ? v.wavuEn : null,
    align: text(v.align),
    placeholder: v.placeholder === true,
    star: v.star === true,
    resolved: v.resolved === true,
    current: text(v.current),
  }));
}

type View = "all" | "star" | "name_diff" | "resolve_review";

export default function NameReviewPage() {
  const loaded = useLoadOnce(load);
  const [view, setView] = useState<View>("all");
  const rows = loaded.state === "ready" ? loaded.data : [];
  const pick = (v: View) => rows.filter((r) => (v === "all" ? true : v === "star" ? r.star : r.type === v));
  return (
    <CurationPage title="紐付けレビュー（人手確認待ち）" testId="curation-namereview" explain={<p>公式名とWavuの技の紐付けで、人が確かめる必要のあるもの。</p>}>
      <LoadLine loaded={loaded} />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <ToggleButton on={view === "all"} onClick={() => setView("all")}>全部 {rows.length}</ToggleButton>
            <ToggleButton on={view === "star"} onClick={() => setView("star")}>★有力 {pick("star").length}</ToggleButton>
            <ToggleButton on={view === "name_diff"} onClick={() => setView("name_diff")}>name_diff {pick("name_diff").length}</ToggleButton>
            <ToggleButton on={view === "resolve_review"} onClick={() => setView("resolve_review")}>resolve_review {pick("resolve_review").length}</ToggleButton>
          </div>
          <table className="trvl-curation-table">
            <thead>
              <tr>
                <th>★</th>
                <th>wavuId(候補)</th>
                <th>公式JA</th>
                <th>公式EN</th>
                <th>Wavu名</th>
                <th>現表示</th>
                <th>判定</th>
              </tr>
            </thead>
            <tbody>
              {pick(view).map((r, i) => (
                <tr key={r.wavuId + i}>
                  <td>{r.star ? "★" : ""}</td>
                  <td className="trvl-curation-mono">
                    {r.wavuId}
                    {r.resolved && " (解決済)"}
                  </td>
                  <td>{r.officialJa}</td>
                  <td>{r.officialEn}</td>
                  <td>{r.wavuEn === null ? "—" : r.wavuEn === "" ? "(空)" : r.wavuEn}</td>
                  <td>{r.current}</td>
                  <td>
                    {r.align}
                    {r.placeholder && "・PH"}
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
