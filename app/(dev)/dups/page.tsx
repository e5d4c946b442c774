// Records that share one move id within a character's file, and the decision which of them to drop.
import { useMemo, useState } from "react";
import { saveDupResolved, isDesktopShell } from "../../../lib/bridge/backendBridge";
import { errorText } from "../../../lib/bridge/errorText";
import { loadRoster, reloadDupResolved, toMoveRecord } from "../../../lib/framedata/framedata";
import { fetchDataFile, isObject } from "../../../lib/framedata/dataSource";
import { CurationPage, fetchOptionalObject, LoadLine, OneLine, OUTSIDE_SHELL_WARNING, SaveMessage, useLoadOnce } from "../../../lib/curation/CurationKit";
import { dupCounts, dupKey, dupRows, isDropped, unresolvedRows, type DupRow } from "../../../lib/curation/rules";

const NO_LEDGER: Record<string, unknown> = {};

// One empty list for every render before the data arrives, so the memos below keep their values.
const NONE: never[] = [];

async function loadDups() {
  const [roster, ledger, remapDoc] = await Promise.all([loadRoster(), fetchOptionalObject("dup-resolved.json"), fetchDataFile("id-remap.json")]);
  const remap = (Array.isArray(remapDoc) ? remapDoc : []).filter(
    (e): e is { from: string; cmd: string; to: string } => isObject(e) && typeof e.from === "string" && typeof e.cmd === "string" && typeof e.to === "string",
  );
  const chars = await Promise.all(
    roster.map(async (c) => {
      const doc = await fetchDataFile(`${c.id}.json`);
      const moves = isObject(doc) && Array.isArray(doc.moves) ? doc.moves.filter(isObject).map((r) => toMoveRecord(r)) : [];
      return { id: c.id, name: c.displayName, moves };
    }),
  );
  return { rows: dupRows(chars, remap), ledger };
}

export default function DupsPage() {
  const loaded = useLoadOnce(loadDups);
  const [ledger, setLedger] = useState<Record<string, unknown> | null>(null);
  const [onlyOpen, setOnlyOpen] = useState(false);
  const [msg, setMsg] = useState<string | null>(null);
  const rows = loaded.state === "ready" ? loaded.data.rows : NONE;
  const current = ledger ?? (loaded.state === "ready" ? loaded.data.ledger : NO_LEDGER);
  const shown = useMemo(() => (onlyOpen ? unresolvedRows(rows, current) : rows), [rows, current, onlyOpen]);
  const counts = dupCounts(rows);

  async function toggle(r: DupRow) {
    const key = dupKey(r.id, r.num);
    if (key === null) return;
    if (!isDesktopShell()) {
      setMsg(OUTSIDE_SHELL_WARNING);
      return;
    }
    const drop = !isDropped(r, current);
    try {
      await saveDupResolved(r.id, r.num as number, drop, "dup");
      await reloadDupResolved();
      const next = { ...current };
      if (drop) next[key] = "dup";
      else delete next[key];
      setLedger(next);
      setMsg(drop ? `✓ 不採用: ${key}` : `✓ 採用に戻す: ${key}`);
    } catch (e) {
      setMsg(`⚠ 保存エラー: ${errorText(e)}`);
    }
  }

  return (
    <CurationPage
      title="⚠ id衝突 一覧（全キャラ）"
      testId="curation-dups"
      explain={<p>同じ wavuId を持つ行が同じキャラのファイルに2つ以上あるもの。採用しない行を「不採用にする」で dup-resolved 台帳へ記録すると、その行は技表から外れます（num のない行は外せません）。</p>}
    >
      <LoadLine loaded={loaded} text="読み込み中…（全キャラ走査）" />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <span className="trvl-curation-counts" data-testid="dups-counts">
              衝突 {counts.groups} 組 / {counts.rows} 行 / {counts.chars} キャラ
            </span>
            <label>
              <input type="checkbox" checked={onlyOpen} onChange={(e) => setOnlyOpen(e.target.checked)} data-testid="dups-open" /> 未解決のみ（採用が2つ以上残る衝突）
            </label>
          </div>
          <SaveMessage text={msg} />
          <table className="trvl-curation-table">
            <thead>
              <tr>
                <th>キャラ</th>
                <th>wavuId</th>
                <th>num</th>
                <th>コマンド</th>
                <th>Wavu英語名</th>
                <th>発生/硬直・notes</th>
                <th>採否</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((r, i) => {
                const first = i === 0 || shown[i - 1].id !== r.id || shown[i - 1].charId !== r.charId;
                const dropped = isDropped(r, current);
                const empty = !r.su && !r.blk && !r.notes;
                return (
                  <tr key={`${r.charId}\t${r.id}\t${r.num}\t${i}`} className={dropped ? "trvl-curation-dropped" : undefined} data-testid="dups-row">
                    <td>{first ? r.charName : ""}</td>
                    <td className="trvl-curation-mono">
                      {r.id}
                      {first && <span className="trvl-curation-warn"> ⚠×{r.size}</span>}
                    </td>
                    <td>{r.num ?? "—"}</td>
                    <td className="trvl-curation-mono">{r.cmd}</td>
                    <td>{r.name || "—"}</td>
                    <td>
                      {empty ? (
                        "空(スタブ?)"
                      ) : (
                        <>
                          {r.su} / {r.blk} <OneLine text={r.notes} />
                        </>
                      )}
                    </td>
                    <td>
                      {r.num !== null && (
                        <button type="button" onClick={() => void toggle(r)} data-testid="dups-toggle">
                          {dropped ? "不採用→戻す" : "不採用にする"}
                        </button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <p className="trvl-curation-footer">計 {shown.length} 行表示。判断は spike/janames/kouryaku/dup-resolved.csv（と public/framedata/t8/dup-resolved.json）に記録されます。</p>
        </>
      )}
    </CurationPage>
  );
}
