import { useMemo, useState } from "react";
import { Link, useLocation } from "react-router";
import { isTekken8 } from "../../../lib/game/gameBuild";
import { isLocalNoteKey } from "../../../lib/matchlog/playerRead";
import { playerReadsEnabled } from "../../../lib/matchlog/playerReadSession";
import { filterByPeriod, newestFirst, summarize } from "../../../lib/matchlog/stats";
import type { MatchLog } from "../../../lib/matchlog/types";
import { characterDisplay, characterName } from "../../../lib/characters/localCharacters";
import { dateTimeText, percent, summaryText } from "../../../lib/log/format";
import { nameWithReading } from "../../../lib/log/hangul";
import { playerGames, recordsOfPlayer } from "../../../lib/log/playerRecords";
import { useLogData } from "../../../lib/log/hooks";
import { GameTotalsRow, LogHeader, LogRow, MatchTotalsRow, Pager, SummaryText, usePeriod, WinRate } from "../../../lib/log/LogParts";
import { clipPage, pageCount, pageSlice } from "../../../lib/log/pager";
import { PlayerNotes } from "../../../lib/log/PlayerNotes";
import { useRecorder } from "../../../lib/log/Recorder";
import { OutsideLink } from "../../../lib/frame/OutsideLink";
import { Icon } from "../../../lib/frame/icons";
import { publicPageHref, usePublicPageCheck } from "../../../lib/publicpage/usePublicPageIndex";
import { memoOf, opponentDisplayName } from "../../../lib/store/opponents";
import { fill } from "../../../lib/texts/texts";
import { useLang, useT } from "../../../lib/texts/useTexts";

const PAGE = 10;

export default function LogPlayerPage() {
  const t = useT();
  const lang = useLang();
  const { search } = useLocation();
  const id = new URLSearchParams(search).get("id") ?? "";
  const period = usePeriod();
  const { records: all, chars, opps } = useLogData();
  const records = useMemo(() => newestFirst(filterByPeriod(recordsOfPlayer(all, id), period)), [all, id, period]);
  const recorder = useRecorder(all);
  const [page, setPage] = useState(1);
  const [selected, setSelected] = useState<string | null>(null);
  const opp = opps[id];
  const name =
    opponentDisplayName(opp) ?? records[0]?.oppName ?? (id.startsWith("name:") ? id.slice(5) : id);
  const former = useMemo(() => {
    const out: string[] = [];
    const list = (opp?.names ?? []).filter((n) => n.source !== "ocr").slice().sort((a, b) => ((a.seen ?? "") < (b.seen ?? "") ? 1 : -1));
    for (const n of list) if (n.name !== name && !out.includes(n.name)) out.push(n.name);
    return out;
  }, [opp, name]);
  const byChar = useMemo(() => {
    const groups = new Map<string, MatchLog[]>();
    for (const r of records) {
      const g = groups.get(r.oppCharId);
      if (g) g.push(r);
      else groups.set(r.oppCharId, [r]);
    }
    return [...groups].sort((a, b) => b[1].length - a[1].length);
  }, [records]);
  const hasPublicPage = usePublicPageCheck();
  const memo = memoOf(opp);
  const tableChars = byChar.map(([charId]) => characterName(charId, chars));

  if (!playerReadsEnabled()) {
    return (
      <main className="lg-page" data-testid="log-player-page">
        <LogHeader title={t("logpage.playerTitle")} />
        <div className="lg-card lg-empty">{t("player.off")}</div>
      </main>
    );
  }
  const total = summarize(records);
  const games = playerGames(records);
  const onlineId = !isLocalNoteKey(id) && id !== "";
  const current = clipPage(page, records.length, PAGE);

  return (
    <main className="lg-page" data-testid="log-player-page">
      <LogHeader title={<span data-testid="player-name">{nameWithReading(name, lang)}</span>} />
      <section className="lg-card" data-testid="player-summary">
        {former.length ? <div className="lg-muted" style={{ marginBottom: 8 }}>{fill(t("player.formerNames"), { names: former.join(t("player.nameSep")) })}</div> : null}
        {onlineId && hasPublicPage?.(id) ? (
          <div style={{ marginBottom: 8 }}>
            <Link className="lg-link" to={publicPageHref(id)} data-testid="player-public-page" style={{ display: "inline-flex", gap: 4, alignItems: "center" }}>
              <Icon name="people" size={14} />
              {t("mypage.toravelPage")}
            </Link>
          </div>
        ) : null}
        {onlineId && isTekken8() && /^[A-Za-z0-9]{12}$/.test(id) ? (
          <div style={{ marginBottom: 8 }}>
            Tekken ID: <OutsideLink href={`https://wank.wavu.wiki/player/${encodeURIComponent(id)}`}>{id.match(/.{4}/g)!.join("-")}</OutsideLink>
          </div>
        ) : null}
        {onlineId && !isTekken8() && /^\d+$/.test(id) ? (
          <div style={{ marginBottom: 8 }}>
            {t("player.sf6UserCode")} <OutsideLink href={`https://www.streetfighter.com/6/buckler/profile/${encodeURIComponent(id)}`}>{id}</OutsideLink>
          </div>
        ) : null}
        <MatchTotalsRow label={t("player.totalMatches")} s={total} />
        {games.total > 0 ? <GameTotalsRow label={t("player.totalGames")} games={games} rate={games.rate} testid="player-games" /> : null}
        {records[0] ? <div className="lg-muted" style={{ marginTop: 6 }}>{fill(t("player.lastMet"), { at: dateTimeText(records[0].createdAt, lang) })}</div> : null}
      </section>

      {byChar.length ? (
        <section className="lg-card" data-testid="player-chars">
          <div className="lg-card-head">
            <h2>{t("player.chars")}</h2>
          </div>
          <div className="lg-ptable">
            <div className="lg-prow lg-prow-head" aria-hidden>
              <span />
              <span>{t("pnote.colMatches")}</span>
              <span className="lg-prow-rate">{t("pnote.colMatchRate")}</span>
              <span>{t("pnote.colGames")}</span>
              <span className="lg-prow-rate">{t("pnote.colGameRate")}</span>
              <span className="lg-prow-memo">{t("pnote.colMemo")}</span>
            </div>
            {byChar.map(([charId, recs]) => {
              const s = summarize(recs);
              const g = playerGames(recs);
              const en = characterName(charId, chars);
              const lines = (memo.byChar[en] ?? []).filter((l) => l.text.trim() !== "");
              return (
                <button key={charId} type="button" className="lg-prow" aria-pressed={selected === en} onClick={() => setSelected(en)} data-testid="player-char-row">
                  <strong>{characterDisplay(charId, lang, chars)}</strong>
                  <span>
                    <SummaryText s={s} />
                  </span>
                  <span className="lg-prow-rate">
                    <WinRate rate={s.winRate} />
                  </span>
                  <span className="lg-summary">{g.total ? summaryText({ win: g.win, loss: g.loss, draw: 0 }, lang) : "—"}</span>
                  <span className="lg-prow-rate">{percent(g.rate)}</span>
                  <span className="lg-prow-memo lg-muted" style={{ overflowWrap: "anywhere" }}>
                    {lines.length
                      ? lines.slice(0, 2).map((l) => l.text).join("／") + (lines.length > 2 ? " " + fill(t("pnote.more"), { n: lines.length - 2 }) : "")
                      : t("pnote.noMemo")}
                  </span>
                </button>
              );
            })}
          </div>
        </section>
      ) : null}

      {id ? (
        <section className="lg-card" data-testid="player-notes">
          <div className="lg-card-head">
            <h2>{t("pnote.title")}</h2>
          </div>
          <PlayerNotes noteKey={id} opps={opps} tableChars={tableChars} chars={chars} selected={selected} onSelect={setSelected} />
        </section>
      ) : null}

      <section className="lg-card" data-testid="player-matches">
        <div className="lg-card-head">
          <h2>{t("player.matches")}</h2>
        </div>
        {records.length === 0 ? (
          <div className="lg-empty">{t("player.empty")}</div>
        ) : (
          <div className="lg-rows">
            {pageSlice(records, current, PAGE).map((r) => (
              <LogRow key={r.id} record={r} chars={chars} opps={opps} onOpen={recorder.openEditor} options={{ ranked: true, player: false }} />
            ))}
          </div>
        )}
        <Pager page={current} pages={pageCount(records.length, PAGE)} onPage={setPage} />
        {isTekken8() ? <div className="lg-notice">{t("wavu.credit")}</div> : null}
      </section>
      {recorder.element}
    </main>
  );
}
