// The /events page: upcoming events of the current game by kind, area and format, the event the
// address names highlighted once, and the live badge of events with a matching stream.
import { useEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { Icon } from "../frame/icons";
import { OutsideLink } from "../frame/OutsideLink";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { daysLeft, dateLabel, timeLabel } from "../events/eventDates";
import { passesFilters, type AreaSetting, type EventItem, type EventKind, type FormatSetting } from "../events/eventItem";
import { setEventsArea, setEventsFormat, toggleAttend, upcoming, useAttendMarks, useEventFilters } from "../events/eventsFeed";
import { useEventList } from "../events/eventsRuntime";
import { liveEventIds } from "../streams/eventStreamMatch";
import { useLiveStreams } from "../streams/useLiveStreams";
import { factsLine, hostLabel, kindKey } from "./eventText";
import "./eventpages.css";

const HIGHLIGHT_MS = 1400;
const KINDS: readonly (EventKind | "all")[] = ["all", "tournament", "meetup", "update"];
const KIND_KEYS: Record<string, string> = { all: "events.kindAll", tournament: "events.kindTournament", meetup: "events.kindMeetup", update: "events.kindUpdate" };
const AREAS: readonly [AreaSetting, string][] = [["all", "events.areaAll"], ["jp", "events.areaJapan"], ["abroad", "events.areaAbroad"]];
const FORMATS: readonly [FormatSetting, string][] = [["all", "events.formatAll"], ["online", "events.formatOnline"], ["offline", "events.formatOffline"]];

export function kindOfQuery(v: string | null): EventKind | "all" {
  return v === "tournament" || v === "meetup" || v === "update" ? v : "all";
}

function Group<V extends string>({ label, value, options, onPick, testid }: { label: string; value: V; options: readonly [V, string][]; onPick: (v: V) => void; testid: string }) {
  const t = useT();
  return (
    <div className="ev-group" role="group" aria-label={label} data-testid={testid}>
      {options.map(([v, key]) => (
        <button key={v} type="button" className="ev-toggle" aria-pressed={v === value} onClick={() => onPick(v)} data-value={v}>
          {t(key)}
        </button>
      ))}
    </div>
  );
}

export function EventCard({ e, now, attending, live, highlighted, cardRef }: { e: EventItem; now: number; attending: boolean; live: boolean; highlighted: boolean; cardRef?: (el: HTMLElement | null) => void }) {
  const t = useT();
  const lang = useLang();
  const left = attending ? daysLeft(e, now) : null;
  const time = timeLabel(e, lang);
  const host = hostLabel(e.url);
  const facts = factsLine(e, lang, t);
  return (
    <article ref={cardRef} className={"ev-card" + (highlighted ? " ev-highlight" : "")} data-testid="event-card" data-event-id={e.id}>
      <OutsideLink href={e.url} className="ev-cardlink">
        <span className="ev-cardtop">
          <span className="ev-when">
            {dateLabel(e, lang, now)}
            {time ? " " + time : ""}
          </span>
          <span className={"ev-kind ev-kind-" + e.kind}>{t(kindKey(e.kind))}</span>
          {left ? <span className="ev-left">{fill(t(left.key), { n: left.n })}</span> : null}
          <span className="ev-src">
            {e.verifiedOn ? fill(t("events.verified"), { date: e.verifiedOn }) : ""}
            {host ? <span className="ev-host">{host} →</span> : null}
          </span>
        </span>
        <span className="ev-title">
          {live ? <span className="ev-livebadge" data-testid="live-badge">{t("events.liveNow")}</span> : null}
          <span data-testid="event-title">{e.title}</span>
        </span>
        {facts ? <span className="ev-facts">{facts}</span> : null}
      </OutsideLink>
      <div className="ev-cardfoot">
        <button type="button" className="ev-attend" aria-pressed={attending} onClick={() => toggleAttend(e.id)} data-testid="attend">
          {(attending ? "✓ " : "") + t("events.attend")}
        </button>
        {e.beginnerOk ? <span className="ev-chip">{t("events.beginner")}</span> : null}
        {e.spectatorOk ? <span className="ev-chip">{t("events.spectator")}</span> : null}
        {e.note ? <span className="ev-note">{e.note}</span> : null}
      </div>
    </article>
  );
}

export function EventsPage() {
  const t = useT();
  const lang = useLang();
  const { search } = useLocation();
  const navigate = useNavigate();
  const q = new URLSearchParams(search);
  const kind = kindOfQuery(q.get("kind"));
  const named = q.get("event");
  const { area, format } = useEventFilters();
  const { events, cached } = useEventList();
  const marks = useAttendMarks();
  const streams = useLiveStreams();
  const now = Date.now();
  const minute = Math.floor(now / 60_000);
  // The lists follow the clock by the minute, not by every render's own millisecond.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `now` is read through its minute
  const ups = useMemo(() => upcoming(events, now), [events, minute]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `now` is read through its minute
  const live = useMemo(() => liveEventIds(ups, streams, lang, now), [ups, streams, lang, minute]);
  const shown = useMemo(() => ups.filter((e) => (e.id === named) || ((kind === "all" || e.kind === kind) && passesFilters(e, area, format))), [ups, kind, area, format, named]);

  const [highlight, setHighlight] = useState<string | null>(null);
  const scrolled = useRef(false);
  const namedEl = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (!named || scrolled.current || !shown.some((e) => e.id === named) || !namedEl.current) return;
    scrolled.current = true;
    namedEl.current.scrollIntoView({ block: "center" });
    setHighlight(named);
  }, [named, shown]);
  useEffect(() => {
    if (!highlight) return;
    const id = window.setTimeout(() => setHighlight(null), HIGHLIGHT_MS);
    return () => window.clearTimeout(id);
  }, [highlight]);

  const pickKind = (k: EventKind | "all") => {
    const next = new URLSearchParams(search);
    if (k === "all") next.delete("kind");
    else next.set("kind", k);
    const s = next.toString();
    navigate({ search: s ? "?" + s : "" }, { replace: true });
  };

  return (
    <main className="ev-page" data-testid="events-page">
      <header className="ev-head">
        <h1>
          <Icon name="calendar" size={20} /> {t("events.title")}
        </h1>
        <p className="ev-muted">{t("events.sub")}</p>
      </header>
      <div className="ev-filters">
        <Group label={t("events.kindAll")} value={kind} options={KINDS.map((k) => [k, KIND_KEYS[k]] as [EventKind | "all", string])} onPick={pickKind} testid="events-kind" />
        <Group label={t("events.areaAll")} value={area} options={AREAS} onPick={setEventsArea} testid="events-area" />
        <Group label={t("events.formatAll")} value={format} options={FORMATS} onPick={setEventsFormat} testid="events-format" />
      </div>
      {shown.length ? (
        <div className="ev-list" data-testid="events-list">
          {shown.map((e) => (
            <EventCard
              key={e.id}
              e={e}
              now={now}
              attending={marks[e.id] !== undefined}
              live={live.has(e.id)}
              highlighted={highlight === e.id}
              cardRef={e.id === named ? (el) => (namedEl.current = el) : undefined}
            />
          ))}
        </div>
      ) : !cached ? (
        <div className="ev-empty" data-testid="events-empty">
          <p>{t("events.empty")}</p>
          <p className="ev-muted">{t("events.emptyHint")}</p>
        </div>
      ) : (
        <div className="ev-empty" data-testid="events-empty">
          <p>{t("eventspage.empty")}</p>
        </div>
      )}
      <footer className="ev-foot ev-muted">
        <p>{t("events.sources")}</p>
        <p>{t("events.disclaimer")}</p>
        <p>{t("events.submitHint")}</p>
      </footer>
    </main>
  );
}
