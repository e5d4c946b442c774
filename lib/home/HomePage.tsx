// The start page: resumes the last sheet or list page of the last start, offers one search box, and
// shows a card per area read from the local store. Each card's data belongs to its own module.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Link, useNavigate } from "react-router";
import { serviceConfigured } from "../account/dataClient";
import { useViewOnly } from "../account/viewOnly";
import { isDesktopShell } from "../bridge/backendBridge";
import { loadPickerRoster } from "../characters/roster";
import { openLocalCharacter, openRosterCharacter } from "../characters/openCharacter";
import { characterLabel, japaneseName } from "../characters/rosters";
import { PracticeCard } from "../drills/PracticeCard";
import { HomeLiveStreams } from "../eventpages/StreamsPanel";
import { TopEvents } from "../eventpages/TopEvents";
import { useUpcomingEvents } from "../events/eventsRuntime";
import { Icon } from "../frame/icons";
import { keyModalAbove } from "../frame/notices";
import { OneAppGate } from "../frame/oneAppGate";
import { prefetchFrameData } from "../framedata/framedata";
import type { RosterEntry } from "../framedata/types";
import { isTekken8 } from "../game/gameBuild";
import { useNarrowLayout } from "../game/platformKind";
import { useLogData, useTenMinuteNow } from "../log/hooks";
import { PlaytimeCard } from "../playtime/PlaytimeCard";
import { usePublicPageIndex } from "../publicpage/usePublicPageIndex";
import { useSettings, useStoredSheets } from "../store/hooks";
import { liveStreamFeedOn } from "../streams/streamsFeed";
import { useLiveStreams } from "../streams/useLiveStreams";
import { trackEvent, trackOnce } from "../telemetry/analytics";
import { useLang, useT } from "../texts/useTexts";
import { ChangelogRow } from "./ChangelogRow";
import { CommunityCard } from "./CommunityCard";
import { bobInView, isBob, logCardFigures, isSearchShortcut, sheetButtons, type ButtonCharacter } from "./homeRules";
import { HomeSearch, type HomeSearchHandle } from "./HomeSearch";
import { useResume } from "./resume";
import { WebIntro } from "./WebIntro";
import "./home.css";

type Source = "recent" | "newchars" | "roster";

function Section({ title, sub, right, dot, children, testid }: { title: string; sub?: string; right?: ReactNode; dot: string; children: ReactNode; testid: string }) {
  return (
    <section className="hm-section" data-testid={testid}>
      <div className="hm-head">
        <span className="hm-dot" style={{ background: dot }} aria-hidden="true" />
        <h2 className="hm-title">{title}</h2>
        {sub ? <span className="hm-sub">{sub}</span> : null}
        {right ? <span className="hm-right">{right}</span> : null}
      </div>
      {children}
    </section>
  );
}

function useRoster(): RosterEntry[] | null {
  const [roster, setRoster] = useState<RosterEntry[] | null>(null);
  useEffect(() => {
    let live = true;
    void loadPickerRoster().then(
      (r) => live && setRoster(r),
      () => live && setRoster([]),
    );
    return () => {
      live = false;
    };
  }, []);
  return roster;
}

const RESULT_CLASS = { win: "hm-win", loss: "hm-loss", draw: "hm-other" } as const;
const RESULT_TEXT = { win: "log.win", loss: "log.loss", draw: "log.draw" } as const;

function LogCard({ now }: { now: number }) {
  const t = useT();
  const { records } = useLogData();
  const figures = useMemo(() => logCardFigures(records, now), [records, now]);
  return (
    <Link className="hm-linkcard" to="/log" data-testid="home-log">
      <strong className="hm-cardtitle">{t("home.logTitle")}</strong>
      <span className="hm-muted">{t("home.logDesc")}</span>
      {figures.week !== null ? (
        <span className="hm-figure">
          <span className="hm-muted">{t("home.logWeek")}</span> <strong data-testid="home-log-week">{figures.week}</strong>
        </span>
      ) : null}
      {figures.recent.length ? (
        <span className="hm-figure">
          <span className="hm-muted">{t("home.logRecent")}</span>
          {/* Each result by its word's first letter and its mark's shape, not by colour alone. */}
          <span
            className="hm-results"
            role="img"
            aria-label={figures.recent.map((r) => t(RESULT_TEXT[r])).join(", ")}
            data-testid="home-log-recent"
            data-results={figures.recent.join(",")}
          >
            {figures.recent.map((r, i) => (
              <span key={i} className={"hm-mark " + RESULT_CLASS[r]} title={t(RESULT_TEXT[r])} aria-hidden="true">
                {t(RESULT_TEXT[r]).charAt(0)}
              </span>
            ))}
          </span>
        </span>
      ) : null}
    </Link>
  );
}

export function HomePage() {
  const t = useT();
  const lang = useLang();
  const navigate = useNavigate();
  const narrow = useNarrowLayout();
  const settings = useSettings();
  const sheets = useStoredSheets();
  const { chars } = useLogData();
  const roster = useRoster();
  const pages = usePublicPageIndex();
  const now = useTenMinuteNow();
  const upcoming = useUpcomingEvents(now);
  const streams = useLiveStreams();
  const viewOnly = useViewOnly();
  const [busy, setBusy] = useState<string | null>(null);
  const search = useRef<HomeSearchHandle>(null);
  const resuming = useResume(sheets, chars);

  useEffect(() => {
    trackOnce("home_view");
    prefetchFrameData();
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isSearchShortcut(e)) {
        if (keyModalAbove()) return;
        e.preventDefault();
        search.current?.focusAndSelect();
      } else if (e.key === "Escape") {
        e.preventDefault();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const buttons = useMemo(() => {
    const local: ButtonCharacter[] = chars.map((c) => ({ id: c.id, nameEn: c.nameEn || c.name || "", nameJa: c.name || c.nameEn || "" }));
    const fromRoster: ButtonCharacter[] = (roster ?? []).map((e) => ({ id: "roster:" + e.id, nameEn: e.displayName, nameJa: e.nameJa || japaneseName(e.displayName) }));
    return sheetButtons(settings.recentOpponents, local, fromRoster);
  }, [chars, roster, settings.recentOpponents]);

  const bobShown = bobInView(buttons.characters, narrow);
  useEffect(() => {
    if (bobShown) trackEvent("bob_entry_view", { source: "home" });
  }, [bobShown]);

  const open = (key: string, nameEn: string, source: Source, run: () => Promise<string>) => {
    if (busy !== null) return;
    setBusy(key);
    const bob = isBob(nameEn);
    trackEvent("opponent_selected", { source, detail: bob ? "bob" : "other" });
    if (bob) trackEvent("bob_entry_clicked", { source });
    run().then(
      (to) => navigate(to),
      () => setBusy(null),
    );
  };
  const openButton = (c: ButtonCharacter) => {
    const source: Source = buttons.kind === "recent" ? "recent" : "newchars";
    const entry = (roster ?? []).find((e) => "roster:" + e.id === c.id);
    open(c.id, c.nameEn, source, () => (entry ? openRosterCharacter(entry) : openLocalCharacter(c.id)));
  };
  const openFromSearch = (entry: RosterEntry) => open(entry.id, entry.displayName, "roster", () => openRosterCharacter(entry));

  // Nothing shows until the roster is in, and nothing while the page replaces itself.
  if (roster === null || resuming) return <main className="trvl-page hm-page" data-testid="home-page-loading" />;

  const searchBox = <HomeSearch ref={search} roster={roster} pages={pages} busy={busy} onOpenCharacter={openFromSearch} testid="home-search" />;
  const showIntro = !isDesktopShell() && !narrow && viewOnly;

  return (
    <main className="trvl-page hm-page" data-testid="home-page">
      {/* The page's name for screen readers: the header already shows it. */}
      <h1 className="trvl-sr-only">TORAVEL</h1>
      {showIntro ? <WebIntro /> : null}
      {liveStreamFeedOn() ? <HomeLiveStreams /> : null}
      <Section
        testid="home-sheets"
        dot="var(--accent-opp)"
        title={t("home.sheets")}
        right={
          <>
            {narrow ? null : searchBox}
            <Link to="/characters" className="hm-more" data-testid="home-all-chars">
              {t("home.allChars")}
            </Link>
          </>
        }
      >
        <div className="hm-charhead">
          <Icon name="grid" size={14} />
          <span>{t(buttons.kind === "recent" ? "home.recentOpp" : "home.newChars")}</span>
        </div>
        <div className="hm-chars" data-testid="home-char-buttons" data-kind={buttons.kind}>
          {buttons.characters.map((c) => (
            <button key={c.id} type="button" className="hm-char" disabled={busy !== null} onClick={() => openButton(c)} data-testid="home-char">
              <span className="hm-charname">{busy === c.id ? "…" : characterLabel(c.nameEn, lang)}</span>
              {lang === "ja" && c.nameJa && c.nameJa !== c.nameEn ? <small>{c.nameJa}</small> : null}
            </button>
          ))}
        </div>
        {narrow ? searchBox : null}
      </Section>
      <div className="hm-cards">
      <Section
        testid="home-log-section"
        dot="var(--accent-your)"
        title={t("tip.matchLog")}
        right={isTekken8() ? <Link to="/u/" className="hm-more">{t("mypage.titleOwn")}</Link> : undefined}
      >
        <LogCard now={now} />
      </Section>
      <Section testid="home-practice-section" dot="var(--accent-positive)" title={t("home.practice")}>
        <PracticeCard />
      </Section>
      <Section testid="home-playtime-section" dot="var(--heat-3)" title={t("home.playtime")}>
        <PlaytimeCard now={now} />
      </Section>
      {serviceConfigured() ? (
        <Section testid="home-community-section" dot="var(--accent-community)" title={t("home.community")}>
          <CommunityCard narrow={narrow} />
        </Section>
      ) : null}
      </div>
      <Section
        testid="home-events"
        dot="var(--accent-analysis)"
        title={t("events.title")}
        sub={narrow ? undefined : t("events.sub")}
        right={<Link to="/events" className="hm-more">{t("events.seeAll")}</Link>}
      >
        <TopEvents upcoming={upcoming} streams={streams} now={now} />
      </Section>
      <OneAppGate>
        <ChangelogRow narrow={narrow} />
      </OneAppGate>
    </main>
  );
}
