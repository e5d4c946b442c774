// Wiki-only commands of a move the official list already has: the same name and the same frames.
import { useState } from "react";
import { isDesktopShell, saveHidden } from "../../../lib/bridge/backendBridge";
import { errorText } from "../../../lib/bridge/errorText";
import { loadRoster, reloadHidden, toMoveRecord } from "../../../lib/framedata/framedata";
import { fetchDataFile, isObject } from "../../../lib/framedata/dataSource";
import { CurationPage, fetchOptionalObject, LoadLine, OUTSIDE_SHELL_WARNING, SaveMessage, useLoadOnce } from "../../../lib/curation/CurationKit";
import { officialIds, submoveCandidates } from "../../../lib/curation/rules";

async function loadSubmoves() {
  const [roster, hidden] = await Promise.all([loadRoster(), fetchOptionalObject("ja-hidden.json")]);
  const chars = await Promise.all(
    roster.map(async (c) => {
      const [doc, official] = await Promise.all([fetchDataFile(`${c.id}.json`), fetchDataFile(`${c.id}.multilang.json`)]);
      const moves = isObject(doc) && Array.isArray(doc.moves) ? doc.moves.filter(isObject).map((r) => toMoveRecord(r)) : [];
      return { id: c.id, name: c.displayName, moves, official: officialIds(official) };
    }),
  );
  return { rows: submoveCandidates(chars), hidden };
}

export default function SubmovesPage() {
  const loaded = useLoadOnce(loadSubmoves);
  const [hidden, setHidden] = useState<Record<string, unknown> | null>(null);
  const [msg, setMsg] = useState<string | null>(null);
  const rows = loaded.state === "ready" ? loaded.data.rows : [];
  const current = hidden ?? (loaded.state === "ready" ? loaded.data.hidden : {});

  async function toggle(id: string) {
    if (!isDesktopShell()) {
      setMsg(OUTSIDE_SHELL_WARNING);
      return;
    }
    const hide = !Object.hasOwn(current, id);
    try {
      await saveHidden(id, hide, "submove");
      await reloadHidden();
      const next = { ...current };
      if (hide) next[id] = "submove";
      else delete next[id];
      setHidden(next);
      setMsg(hide ? `✓ 非表示: ${id}` : `✓ 再表示: ${id}`);
    } catch (e) {
      setMsg(`⚠ 保存エラー: ${errorText(e)}`);
    }
  }

  return (
    <CurationPage
      title="サブコマンド候補（同じ技の別コマンド）"
      icon="helix"
      testId="curation-submoves"
      explain={<p>英語名が同じ技のうち、公式技表にないWavuだけのコマンドで、公式側のどれかと発生・ガード硬直が同じもの。同じ技の別入力なら「非表示」で ja-hidden 台帳へ記録します。</p>}
    >
      <LoadLine loaded={loaded} text="読み込み中…（全キャラ走査）" />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <span className="trvl-curation-counts" data-testid="submoves-counts">
              候補 {rows.length} 件 / {new Set(rows.map((r) => r.charId)).size} キャラ
            </span>
          </div>
          <SaveMessage text={msg} />
          <table className="trvl-curation-table">
            <thead>
              <tr>
                <th>キャラ</th>
                <th>技（英名）</th>
                <th>サブコマンド（Wavuのみ）</th>
                <th>発生/硬直</th>
                <th>メインコマンド（スクショ側）</th>
                <th>非表示</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r, i) => (
                <tr key={r.id + i} data-testid="submoves-row">
                  <td>{i === 0 || rows[i - 1].charId !== r.charId ? r.charName : ""}</td>
                  <td>{r.name}</td>
                  <td className="trvl-curation-mono" title={r.id}>{r.cmd}</td>
                  <td>
                    {r.su || "—"} / {r.blk}
                  </td>
                  <td className="trvl-curation-mono">{r.mainCmds.join(" , ")}</td>
                  <td>
                    <button type="button" onClick={() => void toggle(r.id)} data-testid="submoves-toggle">
                      {Object.hasOwn(current, r.id) ? "再表示" : "非表示"}
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <p className="trvl-curation-footer">計 {rows.length} 件。フレームが違うものは別の技として選ぶべきなので、ここには残ります。</p>
        </>
      )}
    </CurationPage>
  );
}
