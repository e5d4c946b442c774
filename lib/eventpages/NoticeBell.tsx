// The header's notice bell: new-event notices and the monthly recap notice, unread ones dotted.
// The recap's figures come from the composition root (the recap module owns them).
import { useEffect, useState } from "react";
import { Link } from "react-router";
import { isTekken8 } from "../game/gameBuild";
import { Icon } from "../frame/icons";
import { usePanel } from "../frame/usePanel";
import { fill, isLang, LOCALE_TAGS } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { dateLabel, hasEnded } from "../events/eventDates";
import { toggleAttend, useAttendMarks } from "../events/eventsFeed";
import { checkRecapNotice, markNoticesReadNow, useNotices } from "../events/noticesFeed";
import type { EventSummary, Notice } from "../events/notices";
import { formatDuration } from "../playtime/stats";
import { recordText } from "../recap/recap";
import { kindKey, placeText } from "./eventText";
import "./eventpages.css";

export interface RecapSource {
  /** Last month had play time or online matches. */
  hadActivity: (month: string) => boolean;
  /** The month's play time and its online matches' wins, losses and draws (null when there were none). */
  figures: (month: string) => { playMs: number; online: { win: number; loss: number; draw: number } | null };
}

const FIRST_EVENTS = 5;

function monthName(month: string, lang: string): string {
  const [y, m] = month.split("-").map(Number);
  if (!y || !m) return month;
  return new Date(y, m - 1, 1).toLocaleDateString(isLang(lang) ? LOCALE_TAGS[lang] : "en-US", { year: "numeric", month: "long" });
}

function createdText(iso: string, lang: string): string {
  const ms = Date.parse(iso);
  if (Number.isNaN(ms)) return "";
  return new Date(ms).toLocaleDateString(isLang(lang) ? LOCALE_TAGS[lang] : "en-US", { month: "short", day: "numeric" });
}

function EventLine({ e, notice, now, onOpen }: { e: EventSummary; notice: Notice; now: number; onOpen: () => void }) {
  const t = useT();
  const lang = useLang();
  const marks = useAttendMarks();
  const ended = hasEnded(e, now);
  const place = placeText(e, lang, t);
  const body = (
    <>
      <span className="ev-when">{dateLabel(e, lang, now)}</span> <span className={"ev-kind ev-kind-" + e.kind}>{t(kindKey(e.kind))}</span>
      {place ? <span className="ev-muted"> {place}</span> : null}
      <span className="ev-ntitle">{e.title}</span>
    </>
  );
  return (
    <li className={"ev-nevent" + (ended ? " ev-ended" : "")} data-testid="notice-event">
      {ended ? (
        <span className="ev-nlink">{body}</span>
      ) : (
        <Link
          className="ev-nlink"
          to={"/events/?event=" + encodeURIComponent(e.id)}
          onClick={() => {
            markNoticesReadNow([notice.id]);
            onOpen();
          }}
        >
          {body}
        </Link>
      )}
      {!ended ? (
        <button type="button" className="ev-attend ev-small" aria-pressed={marks[e.id] !== undefined} onClick={() => toggleAttend(e.id)}>
          {(marks[e.id] !== undefined ? "✓ " : "") + t("events.attend")}
        </button>
      ) : null}
    </li>
  );
}

function EventsNotice({ n, now, onOpen }: { n: Notice; now: number; onOpen: () => void }) {
  const t = useT();
  const [all, setAll] = useState(false);
  const events = n.events ?? [];
  const shown = all ? events : events.slice(0, FIRST_EVENTS);
  return (
    <>
      <div className="ev-nhead">{fill(t(events.length === 1 ? "notice.eventsTitleOne" : "notice.eventsTitle"), { n: events.length })}</div>
      <ul className="ev-nevents">
        {shown.map((e) => (
          <EventLine key={e.id} e={e} notice={n} now={now} onOpen={onOpen} />
        ))}
      </ul>
      {!all && events.length > FIRST_EVENTS ? (
        <button type="button" className="ev-more ev-small" onClick={() => setAll(true)}>
          {fill(t("streams.showMore"), { n: events.length - FIRST_EVENTS })}
        </button>
      ) : null}
    </>
  );
}

function RecapNotice({ n, recap, onOpen }: { n: Notice; recap: RecapSource | null; onOpen: () => void }) {
  const t = useT();
  const lang = useLang();
  const month = n.month ?? "";
  const figures = recap?.figures(month) ?? null;
  return (
    <>
      <div className="ev-nhead">{fill(t("notice.recapTitle"), { month: monthName(month, lang) })}</div>
      {figures && figures.playMs > 0 ? (
        <div className="ev-nline" data-testid="recap-notice-activity">
          {fill(t("notice.recapActivity"), { time: formatDuration(figures.playMs, t) })}
        </div>
      ) : null}
      {figures?.online ? (
        <div className="ev-nline" data-testid="recap-notice-online">
          {fill(t("notice.recapOnline"), { record: recordText(figures.online, t) })}
        </div>
      ) : null}
      <div className="ev-nline ev-muted">{t("notice.recapPostHint")}</div>
      <Link
        className="ev-morelink"
        to={"/recap/?month=" + encodeURIComponent(month) + "&from=notice"}
        onClick={() => {
          markNoticesReadNow([n.id]);
          onOpen();
        }}
      >
        {t("notice.recapOpen")}
      </Link>
    </>
  );
}

export function NoticeBell({ recap = null }: { recap?: RecapSource | null }) {
  const t = useT();
  const lang = useLang();
  const panel = usePanel();
  const { notices, unread } = useNotices();
  const now = Date.now();
  useEffect(() => {
    if (!isTekken8() || !recap) return;
    const check = () => {
      if (document.visibilityState === "visible") checkRecapNotice(recap.hadActivity);
    };
    check();
    document.addEventListener("visibilitychange", check);
    return () => document.removeEventListener("visibilitychange", check);
  }, [recap]);
  const close = () => panel.setOpen(false);
  return (
    <div className="trvl-panelhost" ref={panel.ref}>
      <button
        type="button"
        className="trvl-headerbtn trvl-tool"
        title={t("bell.buttonTitle")}
        aria-label={fill(t("bell.buttonAria"), { n: unread })}
        aria-expanded={panel.open}
        data-testid="tool-bell"
        onClick={panel.toggle}
      >
        <Icon name="bell" size={15} />
        {unread ? <span className="trvl-count" data-testid="bell-count">{unread > 99 ? "99+" : unread}</span> : null}
      </button>
      {panel.open ? (
        <div className="trvl-panel ev-panel" data-testid="bell-panel">
          <div className="trvl-panel-head">
            <span>{t("bell.panelTitle")}</span>
            {unread ? (
              <button type="button" className="ev-linkbtn" onClick={() => markNoticesReadNow("all")} data-testid="bell-read-all">
                {t("bell.markAllRead")}
              </button>
            ) : null}
          </div>
          {notices.length ? (
            <ul className="ev-notices">
              {notices.map((n) => (
                <li key={n.id} className={"ev-notice" + (n.readAt ? " ev-read" : "")} data-testid="notice" data-notice-id={n.id}>
                  {!n.readAt ? <span className="ev-unread" aria-hidden="true" /> : null}
                  <div className="ev-nbody">
                    {n.kind === "recap" ? <RecapNotice n={n} recap={recap} onOpen={close} /> : <EventsNotice n={n} now={now} onOpen={close} />}
                    <div className="ev-ndate">{createdText(n.createdAt, lang)}</div>
                  </div>
                </li>
              ))}
            </ul>
          ) : (
            <div className="trvl-muted">{t("bell.noNotices")}</div>
          )}
        </div>
      ) : null}
    </div>
  );
}
