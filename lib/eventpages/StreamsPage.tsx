// The /streams page: the current live streams by language and order, 24 at a time, with the
// running events' hit cards on top; opening it sends the day's view ping.
import { useEffect, useMemo, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { useNarrowLayout } from "../game/platformKind";
import { Icon } from "../frame/icons";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { filterByLangs, sortStreams, STREAM_LANGS, streamLang, type StreamLang, type StreamSort } from "../streams/liveStream";
import { sendViewPing } from "../streams/pings";
import { useFilteredLiveHits, useLiveStreams } from "../streams/useLiveStreams";
import { HitCard, StreamCard } from "./StreamCards";
import "./eventpages.css";

const PAGE = 24;
const LANG_KEYS: Record<StreamLang, string> = { ja: "streams.langJa", ko: "streams.langKo", other: "streams.langOther" };

/** The languages the address selects, else the interface language's own (all three in English). */
export function langsOfQuery(v: string | null, uiLang: string): Set<StreamLang> {
  if (v === "all") return new Set(STREAM_LANGS);
  if (v) {
    const picked = v.split(",").filter((x): x is StreamLang => (STREAM_LANGS as readonly string[]).includes(x));
    if (picked.length) return new Set(picked);
  }
  return uiLang === "ja" || uiLang === "ko" ? new Set([uiLang]) : new Set(STREAM_LANGS);
}

/** The address's query for a choice, leaving out the defaults. */
export function streamsQuery(langs: ReadonlySet<StreamLang>, sort: StreamSort, uiLang: string): string {
  const q = new URLSearchParams();
  const def = langsOfQuery(null, uiLang);
  const same = langs.size === def.size && [...langs].every((l) => def.has(l));
  if (!same) q.set("lang", langs.size === STREAM_LANGS.length ? "all" : STREAM_LANGS.filter((l) => langs.has(l)).join(","));
  if (sort === "newest") q.set("sort", "newest");
  const s = q.toString();
  return s ? "?" + s : "";
}

export function StreamsPage() {
  const t = useT();
  const lang = useLang();
  const narrow = useNarrowLayout();
  const { search } = useLocation();
  const navigate = useNavigate();
  const q = new URLSearchParams(search);
  const langs = langsOfQuery(q.get("lang"), lang);
  const sort: StreamSort = q.get("sort") === "newest" ? "newest" : "viewers";
  const streams = useLiveStreams();
  const now = Date.now();
  const hits = useFilteredLiveHits(streams, lang, now);
  const [count, setCount] = useState(PAGE);
  const listKey = [...langs].sort().join(",") + "|" + sort;
  useEffect(() => setCount(PAGE), [listKey]);
  useEffect(() => sendViewPing(), []);

  const counts = useMemo(() => {
    const c: Record<StreamLang, number> = { ja: 0, ko: 0, other: 0 };
    for (const s of streams) c[streamLang(s)]++;
    return c;
  }, [streams]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `listKey` stands for the languages and the order
  const list = useMemo(() => sortStreams(filterByLangs(streams, langs), sort), [streams, listKey]);
  const all = langs.size === STREAM_LANGS.length;

  const go = (nextLangs: Set<StreamLang>, nextSort: StreamSort) => navigate({ search: streamsQuery(nextLangs, nextSort, lang) }, { replace: true });
  const toggleLang = (l: StreamLang) => {
    const next = new Set(all ? [] : langs);
    if (next.has(l)) {
      if (next.size === 1) return;
      next.delete(l);
    } else next.add(l);
    go(next, sort);
  };
  const shownHits = hits.slice(0, narrow ? 1 : 2);

  return (
    <main className="ev-page" data-testid="streams-page">
      <header className="ev-head">
        <h1>
          <Icon name="tv" size={20} /> {t("streams.title")}
        </h1>
      </header>
      <div className="ev-filters">
        <div className="ev-group" role="group" aria-label={t("streams.langAll")} data-testid="streams-lang">
          <button type="button" className="ev-toggle" aria-pressed={all} onClick={() => go(new Set(STREAM_LANGS), sort)} data-value="all">
            {t("streams.langAll")} <span className="ev-n">{streams.length}</span>
          </button>
          {STREAM_LANGS.map((l) => (
            <button key={l} type="button" className="ev-toggle" aria-pressed={!all && langs.has(l)} onClick={() => toggleLang(l)} data-value={l}>
              {t(LANG_KEYS[l])} <span className="ev-n">{counts[l]}</span>
            </button>
          ))}
        </div>
        <div className="ev-group" role="group" aria-label={t("streams.sortViewers")} data-testid="streams-sort">
          <button type="button" className="ev-toggle" aria-pressed={sort === "viewers"} onClick={() => go(langs, "viewers")} data-value="viewers">
            {t("streams.sortViewers")}
          </button>
          <button type="button" className="ev-toggle" aria-pressed={sort === "newest"} onClick={() => go(langs, "newest")} data-value="newest">
            {t("streams.sortNewest")}
          </button>
        </div>
      </div>
      {shownHits.length ? (
        <div className="ev-hits">
          {shownHits.map((h) => (
            <HitCard key={h.event.id} hit={h} now={now} />
          ))}
        </div>
      ) : null}
      {list.length ? (
        <>
          <div className="ev-grid" data-testid="streams-list">
            {list.slice(0, count).map((s) => (
              <StreamCard key={s.platform + ":" + s.videoId} s={s} now={now} />
            ))}
          </div>
          {list.length > count ? (
            <button type="button" className="ev-more" onClick={() => setCount((c) => c + PAGE)} data-testid="streams-more">
              {fill(t("streams.showMore"), { n: list.length - count })}
            </button>
          ) : null}
        </>
      ) : (
        <p className="ev-empty" data-testid="streams-empty">
          {t(streams.length ? "streams.emptyFiltered" : "streams.empty")}
        </p>
      )}
      <footer className="ev-foot ev-muted">
        {t("streams.disclaimer")
          .split("\n")
          .map((line) => (
            <p key={line}>{line}</p>
          ))}
      </footer>
    </main>
  );
}
