// Airborne hits of every character and the state each leaves the opponent in, decided by hand.
import { useCallback, useMemo, useState } from "react";
import { isDesktopShell, saveHitState } from "../../../lib/bridge/backendBridge";
import { errorText } from "../../../lib/bridge/errorText";
import { CommandGlyphs } from "../../../lib/framedata/CommandGlyphs";
import {
  baseHitState, loadAllMoves, loadHitStates, loadNames, manualHitState, moveDisplayName, setManualHitState, wikiMoveListUrl,
} from "../../../lib/framedata/framedata";
import type { HitStateName, MoveRecord, RosterEntry } from "../../../lib/framedata/types";
import { CurationPage, FilterText, LoadLine, OUTSIDE_SHELL_WARNING, SaveMessage, ToggleButton, useLoadOnce } from "../../../lib/curation/CurationKit";
import { hitClass, hitEstimate, hitNumber, isAirborneHit, isSpike, matchesFilter, type HitClass } from "../../../lib/curation/rules";
import { isHttpUrl } from "../../../lib/bridge/safeUrl";
import { MoveRowHover } from "../../../lib/sheetpage/hover/MoveRowHover";

// One empty list for every render before the data arrives, so the memos below keep their values.
const NONE: never[] = [];

interface Row {
  char: RosterEntry;
  move: MoveRecord;
  name: string;
  notes: string;
  n: number;
  spike: boolean;
}

const STATES: readonly HitStateName[] = ["浮き", "ダウン", "トルネード"];

async function loadRows(): Promise<Row[]> {
  await Promise.all([loadNames(), loadHitStates()]);
  const all = await loadAllMoves();
  const rows: Row[] = [];
  for (const { char, moves } of all) {
    for (const m of moves) {
      if (!isAirborneHit(m.hit)) continue;
      rows.push({ char, move: m, name: moveDisplayName(m.id, "ja") ?? m.name ?? "", notes: (m.notes ?? "").replace(/\r?\n/g, " / "), n: hitNumber(m.hit), spike: isSpike(m) });
    }
  }
  return rows;
}

type Tab = "audit" | "audited" | "all";

export default function HitStateAuditPage() {
  const loaded = useLoadOnce(loadRows);
  const shell = isDesktopShell();
  const [tab, setTab] = useState<Tab>("audit");
  const [charId, setCharId] = useState("");
  const [q, setQ] = useState("");
  const [msg, setMsg] = useState<string | null>(null);
  const [edits, setEdits] = useState<Record<string, string | null>>({});
  const rows = loaded.state === "ready" ? loaded.data : NONE;

  const manualOf = useCallback((id: string) => (Object.hasOwn(edits, id) ? edits[id] : manualHitState(id)), [edits]);
  const classes = useMemo(
    () => rows.map((r): HitClass => hitClass({ manual: manualOf(r.move.id), site: baseHitState(r.move.id), hitNumber: r.n, name: r.name })),
    [rows, manualOf],
  );
  const count = (c: HitClass) => classes.filter((x) => x === c).length;
  const shown = useMemo(
    () =>
      rows
        .filter((r, i) => (tab === "all" ? true : tab === "audit" ? classes[i] === "audit" : classes[i] === "audited"))
        .filter((r) => !charId || r.char.id === charId)
        .filter((r) => matchesFilter(q, [r.char.displayName, r.move.id, r.move.cmd, r.name, r.notes]))
        .sort((a, b) => b.n - a.n),
    [rows, tab, charId, q, classes],
  );

  async function choose(r: Row, state: HitStateName | "") {
    if (!shell) {
      setMsg(OUTSIDE_SHELL_WARNING);
      return;
    }
    try {
      await saveHitState(r.move.id, state);
      setManualHitState(r.move.id, state);
      setEdits((e) => ({ ...e, [r.move.id]: state || null }));
      setMsg(state ? `✓ ${r.move.id} → ${state}` : `✓ ${r.move.id} の監査を取り消しました`);
    } catch (e) {
      setMsg(`⚠ 保存に失敗: ${errorText(e)}`);
    }
  }

  return (
    <CurationPage
      title={shell ? "ヒット時状態の監査" : "ヒット時状態の監査（ブラウザでは閲覧のみ）"}
      testId="curation-hitstate"
      explain={
        <>
          <p>Wavuの「a」は空中ヒット全般で、浮きとは限りません。そうした技を実測すると 70% がダウン、25% が浮き、5% がトルネードでした。攻略サイト（tessun）の取り込みデータに印のある技はそこから自動で決まります。+15 未満の技は実測したすべてでダウンだったため自動でダウンとします。ここで保存した状態は取り込みより優先されます。</p>
        </>
      }
    >
      <LoadLine loaded={loaded} text="読み込み中…（全キャラ走査）" />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <ToggleButton on={tab === "audit"} onClick={() => setTab("audit")} testId="hitstate-tab-audit">要監査 {count("audit")}</ToggleButton>
            <ToggleButton on={tab === "audited"} onClick={() => setTab("audited")} testId="hitstate-tab-audited">監査済み {count("audited")}</ToggleButton>
            <ToggleButton on={tab === "all"} onClick={() => setTab("all")} testId="hitstate-tab-all">a技すべて {rows.length}</ToggleButton>
            <span className="trvl-curation-counts">（tessun確定 {count("site")} ／ +15未満で自動ダウン・無名技 {count("auto")}）</span>
          </div>
          <div className="trvl-curation-bar">
            <select value={charId} onChange={(e) => setCharId(e.target.value)} aria-label="キャラ" data-testid="hitstate-char">
              <option value="">全キャラ</option>
              {[...new Map(rows.map((r) => [r.char.id, r.char])).values()].map((c) => (
                <option key={c.id} value={c.id}>
                  {c.nameJa ?? c.displayName}
                </option>
              ))}
            </select>
            <FilterText value={q} onChange={setQ} placeholder="技名・コマンドで絞り込み" />
            <span className="trvl-curation-counts" data-testid="hitstate-count">表示 {shown.length} 件</span>
          </div>
          <SaveMessage text={msg} />
          <div className="trvl-curation-scroll">
          <table className="trvl-curation-table">
            <thead>
              <tr>
                <th>キャラ</th>
                <th>技名</th>
                <th>監査</th>
                <th>推定／現在</th>
                <th>コマンド</th>
                <th>判定</th>
                <th>発生</th>
                <th>G</th>
                <th>H(生)</th>
                <th>notes</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((r) => {
                const manual = manualOf(r.move.id);
                const url = wikiMoveListUrl(r.move.id);
                const label = r.name || r.move.cmd;
                return (
                  <tr key={r.move.id + r.move.num} data-testid="hitstate-row">
                    <td>{r.char.nameJa ?? r.char.displayName}</td>
                    <td>
                      {url && isHttpUrl(url) ? <a href={url} target="_blank" rel="noreferrer noopener">{label}</a> : label} <MoveRowHover move={r.move} noBadge />
                    </td>
                    <td>
                      {STATES.map((s) => (
                        <button key={s} type="button" className={manual === s ? "trvl-curation-current" : undefined} aria-pressed={manual === s} onClick={() => void choose(r, s)}>
                          {s}
                        </button>
                      ))}
                      <button type="button" title="監査を取り消す" onClick={() => void choose(r, "")}>—</button>
                    </td>
                    <td data-testid="hitstate-estimate">{hitEstimate({ manual, site: baseHitState(r.move.id), hitNumber: r.n, spike: r.spike })}</td>
                    <td>
                      <CommandGlyphs cmd={r.move.cmd} charId={r.char.id} moveId={r.move.id} size={13} wrap />
                    </td>
                    <td>{r.move.lvl}</td>
                    <td>{r.move.su}</td>
                    <td>{r.move.blk}</td>
                    <td>{r.move.hit}</td>
                    <td className="trvl-curation-pale trvl-curation-notes">{r.notes}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          </div>
        </>
      )}
    </CurationPage>
  );
}
