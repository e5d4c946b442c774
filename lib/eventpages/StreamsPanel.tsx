// The header's live-streams button and panel, and the home page's live-stream section: running
// events' hit cards first, then the interface language's other streams by viewers.
import { Link } from "react-router";
import { useNarrowLayout } from "../game/platformKind";
import { Icon } from "../frame/icons";
import { usePanel } from "../frame/usePanel";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import type { LiveHit } from "../streams/eventStreamMatch";
import { interfaceStreamLang, isFresh, streamKey, streamLang, topStreams, sortStreams, type LiveStream } from "../streams/liveStream";
import { useFilteredLiveHits, useLiveStreams } from "../streams/useLiveStreams";
import { HitCard, StreamCard, StreamRow } from "./StreamCards";
import "./eventpages.css";

/** The streams of the shown hit cards. */
function hitStreamKeys(hits: readonly LiveHit[]): Set<string> {
  return new Set(hits.flatMap((h) => h.streams.map(streamKey)));
}

/** The panel's numbers: the red dot, and the fresh streams of the interface language outside the shown hit cards. */
export function panelFigures(streams: readonly LiveStream[], hits: readonly LiveHit[], lang: string, now: number): { dot: boolean; badge: string | null } {
  const own = interfaceStreamLang(lang);
  const shown = hitStreamKeys(hits.slice(0, 2));
  const n = streams.filter((s) => isFresh(s, now) && (own === null || streamLang(s) === own) && !shown.has(streamKey(s))).length;
  return { dot: hits.length > 0, badge: n === 0 ? null : n > 99 ? "99+" : String(n) };
}

function MoreEvents({ hits, shown, onGo }: { hits: readonly LiveHit[]; shown: number; onGo?: () => void }) {
  const t = useT();
  const more = hits.length - shown;
  if (more <= 0) return null;
  return (
    <Link to="/events" className="ev-morelink" onClick={onGo}>
      {fill(t("streams.eventMore"), { n: more, s: more === 1 ? "" : "s" })}
    </Link>
  );
}

export function StreamsButton() {
  const t = useT();
  const lang = useLang();
  const narrow = useNarrowLayout();
  const panel = usePanel();
  const streams = useLiveStreams();
  const now = Date.now();
  const hits = useFilteredLiveHits(streams, lang, now);
  const { dot, badge } = panelFigures(streams, hits, lang, now);
  const shownHits = hits.slice(0, 2);
  const own = interfaceStreamLang(lang);
  const inHits = hitStreamKeys(shownHits);
  const rows = sortStreams(streams.filter((s) => (own === null || streamLang(s) === own) && !inHits.has(streamKey(s))), "viewers");
  return (
    <div className="trvl-panelhost" ref={panel.ref}>
      <button type="button" className="trvl-headerbtn trvl-tool" title={t("tip.streams")} aria-expanded={panel.open} data-testid="tool-streams" onClick={panel.toggle}>
        <Icon name="live" size={15} />
        <span className="trvl-tool-label">{t("streams.title")}</span>
        {dot ? <span className="trvl-dot" data-testid="streams-dot" /> : null}
        {badge ? <span className="trvl-count" data-testid="streams-badge">{badge}</span> : null}
      </button>
      {panel.open ? (
        <div className="trvl-panel ev-panel" data-testid="streams-panel">
          <div className="trvl-panel-head">
            <span>{t("streams.title")}</span>
            <Link to="/streams" onClick={() => panel.setOpen(false)}>
              {t("streams.seeAll")}
            </Link>
          </div>
          {shownHits.map((h) => (
            <HitCard key={h.event.id} hit={h} now={now} narrow={narrow} />
          ))}
          <MoreEvents hits={hits} shown={shownHits.length} onGo={() => panel.setOpen(false)} />
          {rows.length ? (
            <div className="ev-rows">
              {rows.map((s) => (
                <StreamRow key={streamKey(s)} s={s} now={now} />
              ))}
            </div>
          ) : (
            <div className="trvl-muted" data-testid="streams-panel-empty">
              {t(own ? "streams.emptyShort" : "streams.empty")}
            </div>
          )}
        </div>
      ) : null}
    </div>
  );
}

/** The home page's section: hit cards, then the top streams of the interface language not already in them. */
export function HomeLiveStreams() {
  const t = useT();
  const lang = useLang();
  const narrow = useNarrowLayout();
  const streams = useLiveStreams();
  const now = Date.now();
  const hits = useFilteredLiveHits(streams, lang, now);
  const shownHits = hits.slice(0, narrow ? 1 : 2);
  const inHits = hitStreamKeys(shownHits);
  const own = interfaceStreamLang(lang);
  const top = topStreams(streams.filter((s) => !inHits.has(streamKey(s))), own, narrow ? 3 : 5);
  const none = !shownHits.length && !top.length;
  return (
    <section className="ev-home" data-testid="home-streams">
      <div className="ev-homehead">
        <h2>
          <Icon name="tv" size={16} /> {t("streams.title")}
        </h2>
        {none ? <span className="ev-muted">{t(own ? "streams.emptyShort" : "streams.empty")}</span> : null}
        <Link to="/streams" className="ev-morelink">
          {t("streams.seeAll")}
        </Link>
      </div>
      {shownHits.length ? (
        <div className="ev-hits">
          {shownHits.map((h) => (
            <HitCard key={h.event.id} hit={h} now={now} narrow={narrow} />
          ))}
        </div>
      ) : null}
      <MoreEvents hits={hits} shown={shownHits.length} />
      {top.length ? (
        <div className="ev-grid ev-grid-home">
          {top.map((s) => (
            <StreamCard key={streamKey(s)} s={s} now={now} compact />
          ))}
        </div>
      ) : null}
    </section>
  );
}
