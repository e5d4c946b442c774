// The community card: a link to the new notes with the unread count as a badge.
import { Fragment, useEffect, useState } from "react";
import { Link } from "react-router";
import { watchUnreadTotal } from "../community/feeds";
import { useT } from "../texts/useTexts";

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
  useEffect(() => watchUnreadTotal(undefined, (n) => setUnread((old) => (n === null ? old : n))), []);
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
      {narrow ? null : <span className="hm-cardright">{badge}</span>}
    </Link>
  );
}
