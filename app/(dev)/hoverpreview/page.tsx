// A prototype view of the move card: one character's moves, the card opening on hover. A move's
// related moves include the move itself, so a marker lights up only with more than one.
import { useEffect, useMemo, useState } from "react";
import { FIND_MOVE_EVENT } from "../../../lib/bridge/windowEvents";
import { loadMoves, loadNames, loadResolvedNames, loadRoster, moveDisplayName, relatedMoves } from "../../../lib/framedata/framedata";
import type { MoveRecord, RosterEntry } from "../../../lib/framedata/types";
import { MoveRowHover } from "../../../lib/sheetpage/hover/MoveRowHover";
import { CurationPage, FilterText, LoadLine, useLoadOnce } from "../../../lib/curation/CurationKit";
import { matchesFilter } from "../../../lib/curation/rules";

const ROWS_DRAWN = 400;

async function loadBase(): Promise<RosterEntry[]> {
  const [roster] = await Promise.all([loadRoster(), loadNames(), loadResolvedNames()]);
  return roster;
}

export default function HoverPreviewPage() {
  const loaded = useLoadOnce(loadBase);
  const [charId, setCharId] = useState("paul");
  const [moves, setMoves] = useState<MoveRecord[] | null>(null);
  const [q, setQ] = useState("");
  useEffect(() => {
    let live = true;
    setMoves(null);
    void loadMoves(charId).then((list) => live && setMoves(list));
    return () => {
      live = false;
    };
  }, [charId]);
  useEffect(() => {
    const on = (e: Event) => {
      const d = (e as CustomEvent<{ name?: string; cmd?: string }>).detail ?? {};
      setQ(d.name || d.cmd || "");
    };
    window.addEventListener(FIND_MOVE_EVENT, on);
    return () => window.removeEventListener(FIND_MOVE_EVENT, on);
  }, []);
  const shown = useMemo(
    () => (moves ?? []).filter((m) => matchesFilter(q, [m.id, moveDisplayName(m.id, "ja"), m.name])).slice(0, ROWS_DRAWN),
    [moves, q],
  );
  const roster = loaded.state === "ready" ? loaded.data : [];
  return (
    <CurationPage title="技ホバー プレビュー（派生・別コマンド試作）" testId="curation-hoverpreview" explain={<p>行にマウスを載せると技カードが開きます。● が青緑の技には派生や別コマンドがあります。</p>}>
      <LoadLine loaded={loaded} />
      {loaded.state === "ready" && (
        <>
          <div className="trvl-curation-bar">
            <select value={charId} onChange={(e) => setCharId(e.target.value)} aria-label="キャラ" data-testid="hoverpreview-char">
              {roster.map((c) => (
                <option key={c.id} value={c.id}>{c.nameJa ?? c.displayName}</option>
              ))}
            </select>
            <FilterText value={q} onChange={setQ} placeholder="コマンド・技名で絞り込み（df+1 / 瓦割り / ~3 …）" testId="hoverpreview-filter" />
          </div>
          {moves === null ? (
            <p className="trvl-curation-status" data-testid="curation-loading">読み込み中…</p>
          ) : (
            <table className="trvl-curation-table">
              <tbody>
                {shown.map((m) => (
                  <tr key={m.id + m.num} data-testid="hoverpreview-row">
                    <td style={{ color: (relatedMoves(m.id)?.length ?? 0) > 1 ? "var(--accent-analysis)" : "var(--text-muted)" }}>●</td>
                    <td className="trvl-curation-mono">{m.cmd}</td>
                    <td>{moveDisplayName(m.id, "ja") || m.name || "—"}</td>
                    <td><MoveRowHover move={m} noBadge /></td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}
    </CurationPage>
  );
}
