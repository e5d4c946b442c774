// Stream cards (grid), stream rows (phones and panels) and the hit cards of running events.
import { openUrl } from "../bridge/backendBridge";
import { OutsideLink } from "../frame/OutsideLink";
import { fill, isLang, LOCALE_TAGS } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import type { LiveHit } from "../streams/eventStreamMatch";
import { agoText, platformName, staleMinutes, watchAddress, type LiveStream } from "../streams/liveStream";
import { sendOpenPing } from "../streams/pings";
import { RetryImage } from "./RetryImage";
import { MIDDOT } from "./eventText";

/** Opens a stream outside the application and counts the open. */
export function openStream(url: string): unknown {
  sendOpenPing();
  return openUrl(url);
}

function viewersText(n: number, lang: string, t: (k: string) => string): string {
  return fill(t("streams.viewers"), { n: n.toLocaleString(isLang(lang) ? LOCALE_TAGS[lang] : "en-US") });
}

function LiveBadge({ s, now }: { s: LiveStream; now: number }) {
  const t = useT();
  const stale = staleMinutes(s, now);
  if (stale === null) return <span className="ev-live">● LIVE</span>;
  return <span className="ev-live ev-stale">{fill(t("streams.stale"), { t: agoText(now - Date.parse(s.checkedAt), t) })}</span>;
}

function ChannelIcon({ s }: { s: LiveStream }) {
  return <RetryImage src={s.channelIconUrl} className="ev-chicon" placeholder={<span className="ev-chicon ev-chicon-none" aria-hidden="true" />} />;
}

function metaLine(s: LiveStream, now: number, t: (k: string) => string): string {
  const parts: string[] = [];
  const started = s.startedAt ? Date.parse(s.startedAt) : NaN;
  if (!Number.isNaN(started)) parts.push(fill(t("streams.startedAgo"), { t: agoText(now - started, t) }));
  parts.push(platformName(s.platform, t));
  return parts.join(MIDDOT);
}

export function StreamCard({ s, now, compact = false }: { s: LiveStream; now: number; compact?: boolean }) {
  const t = useT();
  const lang = useLang();
  const fresh = staleMinutes(s, now) === null;
  return (
    <OutsideLink href={watchAddress(s)} open={openStream} className={"ev-scard" + (compact ? " ev-compact" : "")}>
      <span className="ev-thumb">
        <RetryImage src={s.thumbnailUrl} />
        <LiveBadge s={s} now={now} />
        {fresh && s.viewerCount !== null ? <span className="ev-viewers">{viewersText(s.viewerCount, lang, t)}</span> : null}
      </span>
      <span className="ev-sbody">
        <span className="ev-channel">
          <ChannelIcon s={s} />
          <span className="ev-chname">{s.channelTitle}</span>
        </span>
        <span className="ev-stitle" data-testid="stream-title">{s.title}</span>
        <span className="ev-smeta">{metaLine(s, now, t)}</span>
      </span>
    </OutsideLink>
  );
}

export function StreamRow({ s, now }: { s: LiveStream; now: number }) {
  const t = useT();
  const lang = useLang();
  const fresh = staleMinutes(s, now) === null;
  return (
    <OutsideLink href={watchAddress(s)} open={openStream} className="ev-srow">
      <span className="ev-thumb ev-thumb-sm">
        <RetryImage src={s.thumbnailUrl} />
      </span>
      <span className="ev-sbody">
        <span className="ev-stitle ev-one" data-testid="stream-title">{s.title}</span>
        <span className="ev-smeta">
          {s.channelTitle}
          {fresh && s.viewerCount !== null ? MIDDOT + viewersText(s.viewerCount, lang, t) : ""}
        </span>
        <span className="ev-smeta">
          <LiveBadge s={s} now={now} /> {platformName(s.platform, t)}
        </span>
      </span>
    </OutsideLink>
  );
}

export function HitCard({ hit, now, narrow = false }: { hit: LiveHit; now: number; narrow?: boolean }) {
  const t = useT();
  const lang = useLang();
  const first = hit.streams[0];
  const others = hit.streams.length - 1;
  const facts = [first.channelTitle];
  if (staleMinutes(first, now) === null && first.viewerCount !== null) facts.push(viewersText(first.viewerCount, lang, t));
  if (others > 0) facts.push(fill(t("streams.eventOthers"), { n: others, s: others === 1 ? "" : "s" }));
  return (
    <div className="ev-hit" data-testid="hit-card">
      <OutsideLink href={watchAddress(first)} open={openStream} className="ev-thumb ev-hitthumb">
        <RetryImage src={first.thumbnailUrl} />
        <span className="ev-live">● {t("streams.eventLive")}</span>
      </OutsideLink>
      <div className="ev-hitbody">
        <div className="ev-hittitle">{hit.event.title}</div>
        <div className="ev-smeta">{facts.join(MIDDOT)}</div>
        <div className="ev-hitlinks">
          {narrow ? (
            <OutsideLink href={hit.event.url} className="ev-info" title={t("streams.eventDetail")}>
              ⓘ
            </OutsideLink>
          ) : (
            <>
              <OutsideLink href={watchAddress(first)} open={openStream} className="ev-btnlink">
                {t("streams.eventWatch")}
              </OutsideLink>
              <OutsideLink href={hit.event.url} className="ev-btnlink ev-quiet">
                {t("streams.eventDetail")}
              </OutsideLink>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
