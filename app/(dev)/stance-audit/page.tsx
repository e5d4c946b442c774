// Which stances get a game-plan card: the defaults of the rule, and the rows a person changes.
import { useMemo, useState } from "react";
import { CommandGlyphs } from "../../../lib/framedata/CommandGlyphs";
import { frameDataSource } from "../../../lib/framedata/dataSource";
import { CurationPage, LoadLine, ToggleButton, useLoadOnce } from "../../../lib/curation/CurationKit";
import {
  choose, readChoices, shownOf, STANCE_CHOICES_KEY, stanceAuditRows, stanceChanged, stanceCharLabel, stanceExport, type StanceAuditRow,
} from "../../../lib/curation/rules";

// One empty list for every render before the data arrives, so the memos below keep their values.
const NONE: never[] = [];

async function load(): Promise<StanceAuditRow[]> {
  // Fetched past the cache: the pipeline rewrites this file while the page is in use.
  const src = frameDataSource();
  const res = await fetch(`${src.base}/stance-audit.json`, { cache: "no-store" });
  if (!res.ok) throw new Error("stance-audit.json を読み込めません");
  try {
    return stanceAuditRows(await res.json());
  } catch {
    throw new Error("stance-audit.json を読み込めません（JSON ではありません）");
  }
}

function storedChoices(): Record<string, boolean> {
  try {
    return readChoices(localStorage.getItem(STANCE_CHOICES_KEY));
  } catch {
    return {};
  }
}

const today = () => new Date().toISOString().slice(0, 10);

function download(name: string, text: string) {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

const MOVES_LISTED = 8;

export default function StanceAuditPage() {
  const loaded = useLoadOnce(load);
  const [choices, setChoices] = useState<Record<string, boolean>>(storedChoices);
  const [onlyHidden, setOnlyHidden] = useState(false);
  const [onlyChanged, setOnlyChanged] = useState(false);
  const [char, setChar] = useState("");
  const [copied, setCopied] = useState(false);
  const rows = loaded.state === "ready" ? loaded.data : NONE;
  const chars = useMemo(() => [...new Set(rows.map((r) => r.char))], [rows]);
  const shown = rows.filter(
    (r) => (!char || r.char === char) && (!onlyHidden || !shownOf(r, choices)) && (!onlyChanged || Object.hasOwn(choices, r.key)),
  );
  const showCount = rows.filter((r) => shownOf(r, choices)).length;

  function pick(r: StanceAuditRow, show: boolean) {
    const next = choose(choices, r, show);
    setChoices(next);
    try {
      localStorage.setItem(STANCE_CHOICES_KEY, JSON.stringify(next));
    } catch {
      // storage full or refused: the choice still holds for this visit
    }
  }

  async function copyChanged() {
    await navigator.clipboard.writeText(JSON.stringify(stanceChanged(rows, choices)));
    setCopied(true);
    setTimeout(() => setCopied(false), 1500);
  }

  return (
    <CurationPage
      title="構えカードの確認"
      back="← ホーム"
      testId="curation-stance"
      explain={
        <p>
          既定の決め方（2026-10-02）：その構えから出す技があれば、ゲームプランに構えカードを出します。外すのは強化状態（強化のプランカードがある）と、投げコンボの途中の構えだけ。背向けは、背向けから出す技が2つ以上あるキャラだけ。既定はこの決め方どおりなので、変えたい行だけ押してください。既定と同じを選び直すと記録は消えます。
        </p>
      }
    >
      <LoadLine loaded={loaded} />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <span className="trvl-curation-counts">
              出す {showCount}・出さない {rows.length - showCount}（変えた行 {Object.keys(choices).filter((k) => rows.some((r) => r.key === k)).length}）
            </span>
            <label>
              <input type="checkbox" checked={onlyHidden} onChange={(e) => setOnlyHidden(e.target.checked)} /> 出さないものだけ
            </label>
            <label>
              <input type="checkbox" checked={onlyChanged} onChange={(e) => setOnlyChanged(e.target.checked)} /> 変えた行だけ
            </label>
            <select value={char} onChange={(e) => setChar(e.target.value)} aria-label="キャラ">
              <option value="">全キャラ</option>
              {chars.map((c) => (
                <option key={c} value={c}>{stanceCharLabel(c)}</option>
              ))}
            </select>
            <button type="button" onClick={() => void copyChanged()}>{copied ? "コピーしました" : "変えた行をコピー"}</button>
            <button type="button" onClick={() => download(`stance-card-audit-${today()}.json`, JSON.stringify(stanceExport(rows, choices, new Date()), null, 1))}>
              全部を書き出す（JSON）
            </button>
          </div>
          <table className="trvl-curation-table">
            <thead>
              <tr>
                <th>キャラ</th>
                <th>構え名</th>
                <th>この構えから出す技</th>
                <th>この構えに入る技</th>
                <th>ゲームプランに</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((r, i) => {
                const show = shownOf(r, choices);
                return (
                  <tr key={r.key} data-testid="stance-row">
                    <td>{i === 0 || shown[i - 1].char !== r.char ? stanceCharLabel(r.char) : ""}</td>
                    <td>
                      <div>{r.ja}</div>
                      <div className="trvl-curation-pale">
                        {r.code === "BT" ? "共通" : r.code}
                        {r.en && `・${r.en}`}
                      </div>
                    </td>
                    <td>
                      <div>{r.fromCount}技</div>
                      {r.fromMoves.length === 0 ? "なし" : r.fromMoves.slice(0, MOVES_LISTED).map((m) => (
                        <div key={m.id}>
                          <CommandGlyphs cmd={m.cmd} size={12} charId={r.char} /> {m.name}
                        </div>
                      ))}
                      {r.fromCount > Math.min(r.fromMoves.length, MOVES_LISTED) && <div className="trvl-curation-pale">ほか {r.fromCount - Math.min(r.fromMoves.length, MOVES_LISTED)}技</div>}
                    </td>
                    <td>
                      {r.entryMoves.length === 0
                        ? r.code === "BT" ? "—" : "技表から特定できず"
                        : r.entryMoves.map((m) => (
                            <div key={m.id}>
                              <CommandGlyphs cmd={m.cmd} size={12} charId={r.char} /> {m.name}
                            </div>
                          ))}
                    </td>
                    <td>
                      <ToggleButton on={show} onClick={() => pick(r, true)}>出す</ToggleButton>{" "}
                      <ToggleButton on={!show} onClick={() => pick(r, false)}>出さない</ToggleButton>
                      {Object.hasOwn(choices, r.key) && <span className="trvl-curation-chip">変えた</span>}
                      {!r.defaultShow && r.reason && <div className="trvl-curation-pale">既定で外した理由: {r.reason}</div>}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </>
      )}
    </CurationPage>
  );
}
