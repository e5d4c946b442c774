// The /u page's recent matches, five a page, with links to the opponents' pages that are public.
import { useState } from "react";
import { Link } from "react-router";
import { fill, LOCALE_TAGS } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import type { PublicStats } from "../publicStats";
import { publicPath } from "./pageRules";

const RECENT_PER_PAGE = 5;

export function RecentCard({ stats, own, listed }: { stats: PublicStats; own: boolean; listed: Set<string> }) {
  const t = useT();
  const lang = useLang();
  const [page, setPage] = useState(0);
  const pages = Math.ceil(stats.recent.length / RECENT_PER_PAGE);
  const shown = stats.recent.slice(page * RECENT_PER_PAGE, (page + 1) * RECENT_PER_PAGE);
  const resKey = { win: "log.win", loss: "log.loss", draw: "log.draw" } as const;
  return (
    <section className="pp-card" data-testid="pp-recent">
      <h2>{t("mypage.recent")}</h2>
      <p className="pp-muted">{t(own ? "mypage.recentHintOwn" : "mypage.recentHint")}</p>
      <ul className="pp-recent">
        {shown.map((r, i) => {
          const hasPage = listed.has(r.id.toUpperCase());
          const ms = Date.parse(r.at);
          return (
            <li key={r.at + i} data-testid="pp-recent-row">
              <span className={`pp-res pp-res-${r.res}`}>{t(resKey[r.res])}</span>
              <span className="pp-chars">
                {r.my} <span className="pp-muted">vs</span> {r.opp}
              </span>
              {own ? (
                <span className="pp-oppname">
                  <Link to={`/log/player?id=${encodeURIComponent(r.id)}`}>{r.name}</Link>
                  {hasPage ? (
                    <Link className="pp-pagemark" to={publicPath(r.id)} aria-label={fill(t("mypage.title"), { name: r.name })}>
                      ●
                    </Link>
                  ) : null}
                </span>
              ) : hasPage ? (
                <Link className="pp-oppname pp-listed" to={publicPath(r.id)} data-testid="pp-opp-link">
                  {r.name}
                </Link>
              ) : (
                <span className="pp-oppname">{r.name}</span>
              )}
              <span className="pp-muted pp-num pp-right">{Number.isFinite(ms) ? new Date(ms).toLocaleString(LOCALE_TAGS[lang], { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }) : ""}</span>
            </li>
          );
        })}
      </ul>
      {pages > 1 ? (
        <nav className="pp-pager">
          <button type="button" className="pp-btn pp-small" disabled={page === 0} onClick={() => setPage(page - 1)} aria-label={t("mypage.prevPage")}>
            ‹
          </button>
          <span className="pp-num">
            {page + 1}/{pages}
          </span>
          <button type="button" className="pp-btn pp-small" disabled={page >= pages - 1} onClick={() => setPage(page + 1)} aria-label={t("mypage.nextPage")}>
            ›
          </button>
        </nav>
      ) : null}
    </section>
  );
}
