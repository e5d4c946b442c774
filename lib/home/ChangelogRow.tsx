// The changelog row at the foot of the home page: four weeks of release days, the count and the
// newest version; hovering, focusing, Enter or Space opens the recent entries in a panel above it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { Icon } from "../frame/icons";
import { OutsideLink } from "../frame/OutsideLink";
import { usePopover } from "../frame/usePopover";
import { dayCalendar4w, dayCellTitle } from "../playtime/stats";
import { nowMs } from "../store/localStore";
import { fill, jaOrEn, LOCALE_TAGS } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { changelogUrl, currentFeed, fetchFeed, subscribeFeed } from "../releases/releaseNotes";
import { changelogPanelHeight, releaseCounts } from "./homeRules";

const GAME_CHIP = { all: "changelog.gameAll", sf6: "changelog.gameSf6", tekken8: "changelog.gameTk8" } as const;

export function ChangelogRow({ narrow }: { narrow: boolean }) {
  const t = useT();
  const lang = useLang();
  const feed = useSyncExternalStore(subscribeFeed, currentFeed, currentFeed);
  const { open, setOpen, wrapProps, triggerProps } = usePopover();
  const [height, setHeight] = useState(420);
  const row = useRef<HTMLDivElement>(null);
  useEffect(() => {
    void fetchFeed();
  }, []);
  const now = nowMs();
  const cells = useMemo(() => dayCalendar4w([], now, releaseCounts(feed.days)), [feed, now]);
  useLayoutEffect(() => {
    if (open && row.current) setHeight(changelogPanelHeight(row.current.getBoundingClientRect().top));
  }, [open]);

  const entries = feed.notes[jaOrEn(lang)] ?? [];
  if (!entries.length) return null;
  const n = cells.reduce((sum, c) => sum + (c.future ? 0 : c.total), 0);
  const countText = fill(t(n === 1 ? "home.changelogCountOne" : "home.changelogCount"), { n });
  const all = changelogUrl(lang);
  return (
    <div className="hm-changelog" {...wrapProps} data-testid="home-changelog">
      {open ? (
        <div className="hm-clpanel" style={{ maxHeight: height }} data-testid="home-changelog-panel">
          <div className="hm-clpanel-head">
            <Icon name="note" size={14} /> <strong>{t("home.changelogPanel")}</strong> <span className="hm-muted">{countText}</span>
          </div>
          {entries.map((e) => (
            <div key={e.version} className="hm-clentry">
              <div>
                <strong>{"Ver." + e.version}</strong> {e.headline} <span className="hm-muted">{e.date.slice(-5)}</span>
              </div>
              <ul>
                {e.bullets.map((b, i) => {
                  const game = e.games?.[i] ?? "all";
                  return (
                    <li key={i}>
                      <span className={"hm-chip hm-chip-" + game}>{t(GAME_CHIP[game] ?? GAME_CHIP.tekken8)}</span> {b}
                    </li>
                  );
                })}
              </ul>
            </div>
          ))}
          {all ? (
            <div className="hm-clpanel-foot">
              <OutsideLink href={all}>{t("home.changelogAll")}</OutsideLink>
            </div>
          ) : null}
        </div>
      ) : null}
      <div
        ref={row}
        className="hm-clrow"
        role="button"
        tabIndex={0}
        {...triggerProps}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            setOpen((o) => !o);
          }
        }}
        data-testid="home-changelog-row"
      >
        <span className="hm-cltitle">{t("home.changelog")}</span>
        <span className="hm-strip" role="img" aria-label={t("home.changelog")}>
          {cells.map((c) => (
            <span
              key={c.date}
              className={c.future ? "pt-future" : c.total > 0 ? "hm-on" : undefined}
              title={c.future ? undefined : dayCellTitle(c.date, LOCALE_TAGS[lang], c.total > 0 ? String(c.total) : null)}
            />
          ))}
        </span>
        <span className="hm-muted" data-testid="home-changelog-count">
          {countText}
          {narrow ? "" : " ・ " + fill(t("home.changelogLatest"), { v: entries[0].version })}
        </span>
      </div>
    </div>
  );
}
