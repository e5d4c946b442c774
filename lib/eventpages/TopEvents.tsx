// The home page's list of upcoming events: every event marked "interested", then up to four others
// that pass the area and format filters (Japan-area first in the Japanese interface).
import { Link } from "react-router";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { daysLeft, dateLabel, timeLabel } from "../events/eventDates";
import { eventArea, passesFilters, type AreaSetting, type EventItem, type FormatSetting } from "../events/eventItem";
import { useAttendMarks, useEventFilters } from "../events/eventsFeed";
import { liveEventIds } from "../streams/eventStreamMatch";
import type { LiveStream } from "../streams/liveStream";
import { kindKey, MIDDOT, placeText } from "./eventText";
import "./eventpages.css";

const OTHERS = 4;

/** The rows of the list: interested ones first, then the others that pass the filters. */
export function topEventRows(upcomingEvents: readonly EventItem[], marks: Readonly<Record<string, string>>, area: AreaSetting, format: FormatSetting, lang: string): EventItem[] {
  const interested = upcomingEvents.filter((e) => marks[e.id] !== undefined);
  let others = upcomingEvents.filter((e) => marks[e.id] === undefined && passesFilters(e, area, format));
  if (lang === "ja") others = [...others.filter((e) => eventArea(e) === "jp"), ...others.filter((e) => eventArea(e) !== "jp")];
  return [...interested, ...others.slice(0, OTHERS)];
}

export function TopEvents({ upcoming, streams, now = Date.now() }: { upcoming: readonly EventItem[]; streams: readonly LiveStream[]; now?: number }) {
  const t = useT();
  const lang = useLang();
  const marks = useAttendMarks();
  const { area, format } = useEventFilters();
  const rows = topEventRows(upcoming, marks, area, format, lang);
  const live = liveEventIds(upcoming, streams, lang, now);
  if (!upcoming.length) return <p className="ev-muted" data-testid="top-events-empty">{t("events.empty")}</p>;
  if (!rows.length) return <p className="ev-muted" data-testid="top-events-empty">{t("topevents.empty")}</p>;
  return (
    <ul className="ev-top" data-testid="top-events">
      {rows.map((e) => {
        const attending = marks[e.id] !== undefined;
        const left = attending ? daysLeft(e, now) : null;
        const time = timeLabel(e, lang);
        const place = placeText(e, lang, t);
        return (
          <li key={e.id}>
            <Link to={"/events/?event=" + encodeURIComponent(e.id)} className="ev-toprow">
              <span className="ev-when">
                {dateLabel(e, lang, now)}
                {time ? " " + time : ""}
              </span>
              <span className={"ev-kind ev-kind-" + e.kind}>{t(kindKey(e.kind))}</span>
              {attending ? (
                <span className="ev-left">
                  {"✓ " + t("events.attend")}
                  {left ? MIDDOT + fill(t(left.key), { n: left.n }) : ""}
                </span>
              ) : null}
              {live.has(e.id) ? <span className="ev-livebadge">{t("events.liveNow")}</span> : null}
              <span className="ev-toptitle">{e.title}</span>
              {place ? <span className="ev-muted">{place}</span> : null}
            </Link>
          </li>
        );
      })}
    </ul>
  );
}
