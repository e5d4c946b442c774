// The community card: a link to the new notes with the unread count as a badge and the shared
// totals per kind.
import { Fragment, useEffect, useState } from "react";
import { Link } from "react-router";
import { watchUnreadTotal } from "../community/feeds";
import { watchCommunityTotals, type CommunityTotals, type TotalKind } from "../community/totals";
import { LOCALE_TAGS } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";

const TOTAL_LABELS: readonly [TotalKind, string][] = [
  ["move", "home.totalMoveNotes"],
  ["matchup", "home.totalMatchupNotes"],
  ["practice", "home.totalPractice"],
  ["combo", "home.totalCombos"],
  ["steps", "home.totalSteps"],
];

/** The description may wrap only at its "・" separators. */
export function WrapAtDots({ text }: { text: string }) {
  const parts = text.split("・");
  return (
    <>
      {parts.map((p, i) => (
        <Fragment key={i}>
          <span className="hm-nowrap">{p + (i < parts.length - 1 ? "・" : "")}</span>
          {i < parts.length - 1 ? <wbr /> : null}
        </Fragment>
      ))}
    </>
  );
}

export function CommunityCard({ narrow }: { narrow: boolean }) {
  const t = useT();
  const [unread, setUnread] = useState<number | null>(null);
  const lang = useLang();
  const [totals, setTotals] = useState<CommunityTotals | null>(null);
  useEffect(() => watchUnreadTotal(undefined, (n) => setUnread((old) => (n === null ? old : n))), []);
  // Fetched again in a new page language; until a fetch succeeds the last totals stay.
  useEffect(() => watchCommunityTotals(setTotals), [lang]);
  const shown = totals ? TOTAL_LABELS.filter(([kind]) => totals[kind] > 0) : [];
  const badge =
    unread !== null && unread > 0 ? (
      <span className="hm-newbadge" data-testid="home-community-unread">
        {t("home.newBadge")} {unread}
      </span>
    ) : null;
  return (
    <Link className="hm-linkcard hm-community" to="/newnotes" data-testid="home-community">
      <span className="hm-cardtitle">
        <strong>{t("home.communityTitle")}</strong>
        {narrow ? badge : null}
      </span>
      <span className="hm-muted">
        <WrapAtDots text={t("home.communityDesc")} />
      </span>
      {shown.length ? (
        <span className="hm-totals" data-testid="home-community-totals">
          {shown.map(([kind, key]) => (
            <span key={kind} className="hm-figure" data-kind={kind}>
              <strong>{totals![kind].toLocaleString(LOCALE_TAGS[lang])}</strong>
              <span className="hm-muted">{t(key)}</span>
            </span>
          ))}
        </span>
      ) : null}
      {narrow ? null : <span className="hm-cardright">{badge}</span>}
    </Link>
  );
}
