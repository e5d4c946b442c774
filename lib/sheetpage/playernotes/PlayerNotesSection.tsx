// The player notes section of the opponent sheet: who the opponent player is (from the name
// reading), the history against them with this character, and the notes kept on their record.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { Link } from "react-router";
import { hangulToKatakana, hasHangul } from "../../log/hangul";
import { MatchEditor } from "../../log/MatchEditor";
import { recordsOfPlayer, playerGames } from "../../log/playerRecords";
import { listMatchLogs } from "../../matchlog/matchLogStore";
import { GUESS_THRESHOLD } from "../../matchlog/playerRead";
import { playerReadState, subscribePlayerReadState, type PlayerReadState } from "../../matchlog/playerReadSession";
import { newestFirst, summarize } from "../../matchlog/stats";

import type { MatchLog } from "../../matchlog/types";
import type { InsertableMove, MoveRef, RefText } from "../../moveref/refText";
import { insertMove, keepRefs } from "../../moveref/refText";
import { flushPendingEdit, makeId, nowStamp, schedulePendingEdit, subscribeStore } from "../../store/localStore";
import { memoOf, opponents, recordOpponentNames, saveOpponentMemo, type MemoLine } from "../../store/opponents";
import type { Sheet } from "../../store/sheets";
import { fill } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { NoteColumns, BLANK_DELETE_MS, type NoteRow } from "../matchup/NoteColumns";
import "../matchup/matchup.css";

const NOTE_LIMIT = 1000;
const HISTORY = 5;

const useReadState = () => useSyncExternalStore(subscribePlayerReadState, readStateCached, readStateCached);
let stateCache: { raw: string; value: PlayerReadState | null } | null = null;
function readStateCached(): PlayerReadState | null {
  const v = playerReadState();
  const raw = JSON.stringify(v);
  if (stateCache && stateCache.raw === raw) return stateCache.value;
  stateCache = { raw, value: v };
  return v;
}

// The match log hands out one shared parsed list while its stored text is unchanged, so the
// list itself serves as the snapshot.
function readLogs(): readonly MatchLog[] {
  return listMatchLogs();
}

/** The player a read names: the note key, the shown name, and whether it is only a guess. */
export function readPlayer(state: PlayerReadState | null, oppCharId: string | undefined): {
  key: string;
  name: string;
  tekkenId?: string;
  guess: boolean;
  identified: boolean;
} | null {
  if (!state || !oppCharId || state.oppCharId !== oppCharId) return null;
  if (state.status === "found") {
    const guess = !(state.score >= GUESS_THRESHOLD);
    return { key: state.noteKey, name: state.name, tekkenId: state.tekkenId, guess, identified: !guess };
  }
  if (state.status === "unknown" && state.name) return { key: "name:" + state.name, name: state.name, guess: false, identified: false };
  return null;
}

type Col = "char" | "common";
const rowsOf = (lines: readonly MemoLine[]): NoteRow[] =>
  lines.map((l) => ({ id: l.id, text: typeof l.text === "string" ? l.text : "", refs: Array.isArray(l.refs) ? (l.refs as MoveRef[]) : [] }));

export function PlayerNotesSection({ sheet, charNameEn, charLabel }: { sheet: Sheet; charNameEn: string; charLabel: string }) {
  const t = useT();
  const lang = useLang();
  const state = useReadState();
  useSyncExternalStore(subscribeStore, readLogs, readLogs);
  const player = readPlayer(state, sheet.characterId);

  if (!state || state.oppCharId !== sheet.characterId || state.status === "none") return null;
  return (
    <section className="pn-section" data-testid="pnote-section" aria-label={t("pnote.title")}>
      <header className="pn-head">
        <h2 className="pn-title">{t("pnote.title")}</h2>
        {state.status === "loading" ? <span className="pn-badge" data-testid="pnote-reading">{t("pnote.reading")}</span> : null}
        {player ? <PlayerName player={player} lang={lang} /> : null}
      </header>
      {player ? <PlayerBody key={player.key} player={player} sheet={sheet} charNameEn={charNameEn} charLabel={charLabel} /> : null}
    </section>
  );
}

function PlayerName({ player, lang }: { player: NonNullable<ReturnType<typeof readPlayer>>; lang: string }) {
  const t = useT();
  const kana = player.identified && lang === "ja" && hasHangul(player.name) ? hangulToKatakana(player.name) : "";
  return (
    <>
      {player.tekkenId && !player.guess ? (
        <Link className="pn-name" data-testid="pnote-name" to={`/log/player?id=${encodeURIComponent(player.tekkenId)}`}>
          {player.name}
        </Link>
      ) : (
        <span className="pn-name" data-testid="pnote-name">{player.name}</span>
      )}
      {kana ? <span className="pn-kana" data-testid="pnote-kana">（{kana}）</span> : null}
      {player.guess ? (
        <span className="pn-badge" title={t("pnote.guessTip")} data-testid="pnote-guess">
          {t("pnote.guess")}
        </span>
      ) : null}
    </>
  );
}

function PlayerBody({ player, sheet, charNameEn, charLabel }: { player: NonNullable<ReturnType<typeof readPlayer>>; sheet: Sheet; charNameEn: string; charLabel: string }) {
  const t = useT();
  const logs = readLogs();
  const [editing, setEditing] = useState<MatchLog | null>(null);
  const mine = useMemo(() => recordsOfPlayer(logs, player.tekkenId ?? player.key), [logs, player.key, player.tekkenId]);
  const totals = summarize(mine);
  const games = playerGames(mine);
  const withChar = newestFirst(mine.filter((r) => r.oppCharId === sheet.characterId)).slice(0, HISTORY);
  const review = newestFirst(mine.filter((r) => r.source === "auto"))[0];
  const pct = (r: number | null) => (r === null ? "—" : `${Math.round(r * 100)}%`);
  const matchRate = totals.win + totals.loss > 0 ? totals.win / (totals.win + totals.loss) : null;

  return (
    <>
      {mine.length === 0 ? (
        <span className="pn-badge" data-testid="pnote-first">{t("pnote.firstMatch")}</span>
      ) : (
        <>
          <div className="pn-stats" data-testid="pnote-stats">
            <span>
              {t("pnote.colMatches")} <b>{totals.win}-{totals.loss}</b> ({t("pnote.colMatchRate")} <b>{pct(matchRate)}</b>)
            </span>
            <span>
              {t("pnote.colGames")} <b>{games.win}-{games.loss}</b> ({t("pnote.colGameRate")} <b>{pct(games.rate)}</b>)
            </span>
          </div>
          {withChar.length ? (
            <>
              <span className="pn-col-head">{fill(t("pnote.history"), { char: charLabel })}</span>
              <ul className="pn-history" data-testid="pnote-history">
                {withChar.map((r) => (
                  <li key={r.id}>
                    <button type="button" data-testid="pnote-match" onClick={() => setEditing(r)}>
                      <span className={r.result === "win" ? "pn-win" : r.result === "loss" ? "pn-loss" : ""}>{r.result === "win" ? "W" : r.result === "loss" ? "L" : "–"}</span>{" "}
                      {(r.games ?? []).map((g) => (g === "win" ? "○" : "●")).join("")} · {String(r.createdAt ?? "").slice(5, 10).replace("-", "/")}
                    </button>
                  </li>
                ))}
              </ul>
            </>
          ) : null}
          {review && ((review.tags ?? []).length || review.memo) ? (
            <p className="pn-review" data-testid="pnote-review">
              {(review.tags ?? []).map((tag) => t("logtag." + tag)).join(" · ")}
              {review.memo ? ` — ${review.memo}` : ""}
            </p>
          ) : null}
        </>
      )}
      <PlayerMemo player={player} charNameEn={charNameEn} charLabel={charLabel} />
      {editing ? <MatchEditor target={{ kind: "edit", record: editing }} records={logs} pageOppCharId={sheet.characterId} onClose={() => setEditing(null)} /> : null}
    </>
  );
}

function PlayerMemo({ player, charNameEn, charLabel }: { player: NonNullable<ReturnType<typeof readPlayer>>; charNameEn: string; charLabel: string }) {
  const t = useT();
  const key = player.key;
  const stored = memoOf(opponents()[key]);
  const [common, setCommon] = useState<MemoLine[]>(stored.common);
  const [charLines, setCharLines] = useState<MemoLine[]>(stored.byChar[charNameEn] ?? []);
  const [focusId, setFocusId] = useState<string | null>(null);
  const latest = useRef({ common, charLines });
  latest.current = { common, charLines };

  useEffect(() => {
    const m = memoOf(opponents()[key]);
    setCommon(m.common);
    setCharLines(m.byChar[charNameEn] ?? []);
  }, [key, charNameEn]);

  const write = () => {
    const all = opponents();
    if (!all[key]) recordOpponentNames([{ oppId: key, name: player.name, seen: nowStamp(), source: "ocr" }]);
    const m = memoOf(opponents()[key]);
    saveOpponentMemo(key, latest.current.common, { ...m.byChar, [charNameEn]: latest.current.charLines });
  };
  const edit = (col: Col, id: string, value: RefText) => {
    const refs = keepRefs(value.text, value.refs);
    const map = (lines: MemoLine[]) =>
      lines.map((l) => {
        if (l.id !== id) return l;
        const next: MemoLine = { ...l, text: value.text };
        if (refs.length) next.refs = refs;
        else delete next.refs;
        return next;
      });
    if (col === "common") latest.current.common = map(latest.current.common);
    else latest.current.charLines = map(latest.current.charLines);
    setCommon(latest.current.common);
    setCharLines(latest.current.charLines);
  };
  const colOf = (id: string): Col => (latest.current.common.some((l) => l.id === id) ? "common" : "char");
  const addAfter = (col: Col, afterId?: string, init?: RefText) => {
    flushPendingEdit("pnote:" + key);
    const line: MemoLine = { id: makeId("pnl"), text: init?.text ?? "" };
    if (init?.refs.length) line.refs = init.refs;
    const insert = (lines: MemoLine[]) => {
      const i = afterId ? lines.findIndex((l) => l.id === afterId) : -1;
      return i < 0 ? [...lines, line] : [...lines.slice(0, i + 1), line, ...lines.slice(i + 1)];
    };
    if (col === "common") latest.current.common = insert(latest.current.common);
    else latest.current.charLines = insert(latest.current.charLines);
    setCommon(latest.current.common);
    setCharLines(latest.current.charLines);
    if (init) write();
    setFocusId(line.id);
  };
  const move = (id: string, to: Col, before: string) => {
    const from = colOf(id);
    const line = (from === "common" ? latest.current.common : latest.current.charLines).find((l) => l.id === id);
    if (!line) return;
    const strip = (lines: MemoLine[]) => lines.filter((l) => l.id !== id);
    latest.current.common = strip(latest.current.common);
    latest.current.charLines = strip(latest.current.charLines);
    const insert = (lines: MemoLine[]) => {
      const i = before ? lines.findIndex((l) => l.id === before) : -1;
      return i < 0 ? [...lines, line] : [...lines.slice(0, i), line, ...lines.slice(i)];
    };
    if (to === "common") latest.current.common = insert(latest.current.common);
    else latest.current.charLines = insert(latest.current.charLines);
    setCommon(latest.current.common);
    setCharLines(latest.current.charLines);
    write();
  };

  const head = (label: string, col: Col) => (
    <div className="pn-col-head">
      {label}{" "}
      <button type="button" className="mn-mini" data-testid={`pnote-add-${col}`} onClick={() => addAfter(col)}>
        {t("notes.addShort")}
      </button>
    </div>
  );

  return (
    <div className="pn-notes" data-testid="pnote-notes">
      <NoteColumns<Col>
        columns={[
          { key: "char", head: head(fill(t("focus.charTab"), { name: charLabel }), "char"), rows: rowsOf(charLines), acceptsMove: true, testId: "pnote-col-char" },
          { key: "common", head: head(t("focus.common"), "common"), rows: rowsOf(common), refuseMoves: true, testId: "pnote-col-common" },
        ]}
        limit={NOTE_LIMIT}
        placeholder={t("pnote.linePlaceholder")}
        focusId={focusId}
        onType={(id, value) => {
          edit(colOf(id), id, value);
          schedulePendingEdit("pnote:" + key, write);
        }}
        onLeave={(id, value) => {
          edit(colOf(id), id, value);
          flushPendingEdit("pnote:" + key);
          write();
          if (value.text.trim() === "") {
            setTimeout(() => {
              if (document.activeElement?.closest(`[data-id="${CSS.escape(id)}"]`)) return;
              const strip = (lines: MemoLine[]) => lines.filter((l) => !(l.id === id && String(l.text ?? "").trim() === ""));
              latest.current.common = strip(latest.current.common);
              latest.current.charLines = strip(latest.current.charLines);
              setCommon(latest.current.common);
              setCharLines(latest.current.charLines);
            }, BLANK_DELETE_MS);
          }
        }}
        onNext={(id) => addAfter(colOf(id), id)}
        onMove={move}
        onDropMove={(to, m: InsertableMove) => {
          if (to === "char") addAfter("char", undefined, insertMove({ text: "", refs: [] }, m));
        }}
      />
    </div>
  );
}
