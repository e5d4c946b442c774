// The /u page's month card: a month's matches, win rate, power, play days and time, characters and
// matchups, month by month.
import { useState } from "react";
import { fill, LOCALE_TAGS } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { MATCHUP_MIN, type MonthSummary } from "../publicStats";
import { Figure, Row } from "./figures";
import { monthName, pct, playMinutesText, signed } from "./pageRules";

function oppText(e: [string, number, number]): string {
  return `${e[0]}（${e[1]} ${pct(e[2], e[1])}%）`;
}

export function MonthCard({ months }: { months: MonthSummary[] }) {
  const t = useT();
  const lang = useLang();
  const [i, setI] = useState(0);
  const m = months[Math.min(i, months.length - 1)];
  return (
    <section className="pp-card" data-testid="pp-month">
      <div className="pp-cardhead">
        <button type="button" className="pp-btn" aria-label={t("mypage.prevMonth")} disabled={i >= months.length - 1} onClick={() => setI(i + 1)}>
          ‹
        </button>
        <h2>{fill(t("mypage.monthTitle"), { m: monthName(m.m, lang) })}</h2>
        <button type="button" className="pp-btn" aria-label={t("mypage.nextMonth")} disabled={i === 0} onClick={() => setI(i - 1)}>
          ›
        </button>
      </div>
      <div className="pp-figures">
        <Figure label={t("mypage.matches")} value={m.n.toLocaleString(LOCALE_TAGS[lang])} />
        <Figure label={t("mypage.winRate")} value={`${pct(m.w, m.n)}%`} />
        {m.diff !== undefined ? <Figure label={t("mypage.powerMonth")} value={signed(m.diff, lang)} tone={m.diff < 0 ? "loss" : undefined} /> : null}
        {m.peak !== undefined ? <Figure label={t("mypage.peak")} value={m.peak.toLocaleString(LOCALE_TAGS[lang])} /> : null}
        <Figure label={t("mypage.playDays")} value={fill(t("mypage.nDays"), { n: m.days })} />
        <Figure label={t("mypage.players")} value={fill(t("mypage.nPlayers"), { n: m.np })} />
        {m.pt ? <Figure label={t("mypage.playTime")} value={playMinutesText(m.pt)} /> : null}
      </div>
      <dl className="pp-rows">
        {m.mys.length ? <Row label={t("mypage.myChar")} value={m.mys.map((c) => `${c[0]}（${c[1]}）`).join(" / ")} /> : null}
        {m.opps.length ? <Row label={t("mypage.topOpp")} value={m.opps.map(oppText).join(" / ")} /> : null}
        {m.good ? <Row label={t("mypage.good")} value={oppText(m.good)} /> : null}
        {m.bad ? <Row label={t("mypage.bad")} value={oppText(m.bad)} /> : null}
      </dl>
      <p className="pp-muted">{fill(t("mypage.vsHint"), { n: MATCHUP_MIN })}</p>
    </section>
  );
}
