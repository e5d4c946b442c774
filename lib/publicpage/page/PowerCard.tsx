// The /u page's power card: the power now, its change and the 30-day record, with the power line.
import { useState } from "react";
import { fill, LOCALE_TAGS } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import type { PublicStats } from "../publicStats";
import { Figure } from "./figures";
import { dayLabel, pct, signed, type T } from "./pageRules";

function nMatches(n: number, t: T): string {
  return fill(t(n === 1 ? "logpage.nMatchOne" : "logpage.nMatches"), { n });
}

export function PowerCard({ stats }: { stats: PublicStats }) {
  const t = useT();
  const lang = useLang();
  const series = stats.series ?? [];
  const [at, setAt] = useState<number | null>(null);
  const W = 560;
  const H = 140;
  const values = series.map((p) => p[1]);
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  const xOf = (i: number) => (series.length === 1 ? W / 2 : 12 + (i * (W - 24)) / (series.length - 1));
  const yOf = (v: number) => (hi === lo ? H / 2 : 12 + ((hi - v) * (H - 24)) / (hi - lo));
  const point = at !== null ? series[at] : null;
  return (
    <section className="pp-card" data-testid="pp-power">
      <h2>{t("mypage.powerTitle")}</h2>
      <p className="pp-muted">{t("mypage.powerSub")}</p>
      <div className="pp-figures">
        <Figure label={t("mypage.powerNow")} value={stats.power!.toLocaleString(LOCALE_TAGS[lang])} />
        {stats.diff30 !== undefined ? <Figure label={t("mypage.powerDiff")} value={signed(stats.diff30, lang)} tone={stats.diff30 < 0 ? "loss" : undefined} /> : null}
        <Figure label={t("mypage.record30")} value={`${nMatches(stats.n30, t)} ${pct(stats.w30, stats.n30)}%`} />
      </div>
      {series.length ? (
        <div className="pp-chart">
          <svg
            viewBox={`0 0 ${W} ${H}`}
            role="img"
            aria-label={t("mypage.powerTitle")}
            onPointerMove={(e) => {
              const r = e.currentTarget.getBoundingClientRect();
              const x = ((e.clientX - r.left) / r.width) * W;
              let best = 0;
              for (let i = 1; i < series.length; i++) if (Math.abs(xOf(i) - x) < Math.abs(xOf(best) - x)) best = i;
              setAt(best);
            }}
            onPointerLeave={() => setAt(null)}
          >
            <polyline fill="none" stroke="var(--accent-analysis)" strokeWidth="2.5" points={series.map((p, i) => `${xOf(i)},${yOf(p[1])}`).join(" ")} />
            {series.map((p, i) => (
              <circle key={p[0]} cx={xOf(i)} cy={yOf(p[1])} r={at === i ? 5 : 3} fill="var(--accent-analysis)" />
            ))}
          </svg>
          {point ? (
            <div className="pp-tip" role="status">
              {dayLabel(point[0], lang)} · <b className="pp-num">{point[1].toLocaleString(LOCALE_TAGS[lang])}</b>
              {at! > 0 ? <> · {fill(t("mypage.fromPrev"), { d: signed(point[1] - series[at! - 1][1], lang) })}</> : null}
            </div>
          ) : null}
        </div>
      ) : null}
    </section>
  );
}
