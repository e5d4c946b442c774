// The /recap page: one month's activity and online-match images, drawn on this device, posted to X
// or saved as PNG files. The Street Fighter 6 build has no recap and sends the route home.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { Navigate, useLocation, useNavigate } from "react-router";
import { isDesktopShell, openUrl, saveImageToDownloads } from "../../bridge/backendBridge";
import { isTekken8 } from "../../game/gameBuild";
import { showToast } from "../../frame/toast";
import { listMatchLogs } from "../../matchlog/matchLogStore";
import { usePlaySessions } from "../../playtime/sessions";
import { monthKeyOf, monthRange } from "../../playtime/stats";
import { makerAddress } from "../../game/addresses";
import { subscribeStore } from "../../store/localStore";
import { listCharacters } from "../../store/sheets";
import { trackEvent } from "../../telemetry/analytics";
import { LOCALE_TAGS, fill, weekdayNames, type Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { buildPostText, monthActivityRecap, monthMatchRecap, recapFileName, recapMonth, recapSource, shiftMonth, type RecapKind } from "../recap";
import { drawActivityImage, drawOnlineImage, loadLogo, renderPngs, themeFromPage, type Drawer, type ImageTexts } from "../recapImage";
import "./recap.css";

const EMPTY: readonly never[] = [];

function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    // The month and "today" move at midnight; a minute is fine enough for that.
    const id = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(id);
  }, []);
  return now;
}

export function monthLong(month: string, lang: Lang): string {
  const r = monthRange(month);
  return r ? new Date(r.from).toLocaleDateString(LOCALE_TAGS[lang], { year: "numeric", month: "long" }) : month;
}

function siteName(): string {
  const site = makerAddress("site");
  try {
    return site ? new URL(site).host : "";
  } catch {
    return "";
  }
}

function aboutUrl(lang: Lang): string | null {
  const site = makerAddress("site").replace(/\/+$/, "");
  return site ? site + (lang === "ja" ? "/about/" : "/en/about/") : null;
}

function canShareFiles(): boolean {
  if (isDesktopShell()) return false;
  try {
    const touch = window.matchMedia("(hover: none) and (pointer: coarse)").matches;
    const probe = new File([new Uint8Array(1)], "probe.png", { type: "image/png" });
    return touch && typeof navigator.canShare === "function" && navigator.canShare({ files: [probe] });
  } catch {
    return false;
  }
}

interface Images {
  activity?: { url: string; blob: Blob };
  online?: { url: string; blob: Blob };
  combined?: { url: string; blob: Blob };
}

export function RecapPage() {
  if (!isTekken8()) return <Navigate to="/" replace />;
  return <RecapView />;
}

function RecapView() {
  const t = useT();
  const lang = useLang();
  const { search } = useLocation();
  const navigate = useNavigate();
  const now = useNow();
  const query = new URLSearchParams(search);
  // Figures follow the data, the language and the date; the minute clock alone redraws nothing.
  const day = new Date(now).toDateString();
  const dayNow = useMemo(() => now, [day]); // eslint-disable-line react-hooks/exhaustive-deps -- the date moves the figures, the minute clock alone does not
  const month = recapMonth(query.get("month"), now);
  const source = recapSource(query.get("from"));
  const current = monthKeyOf(now);
  const logs = useSyncExternalStore(subscribeStore, listMatchLogs, () => EMPTY);
  const { sessions } = usePlaySessions();
  const online = useMemo(() => monthMatchRecap(logs, month, dayNow), [logs, month, dayNow]);
  const activity = useMemo(() => monthActivityRecap(sessions, month, dayNow), [sessions, month, dayNow]);
  const both = !!online && !!activity;
  const [pick, setPick] = useState({ activity: true, online: true });
  const kind: RecapKind = both ? (pick.activity && pick.online ? "combined" : pick.activity ? "activity" : "online") : activity ? "activity" : "online";
  const [images, setImagesState] = useState<Images | null>(null);
  const shown = useRef<Images | null>(null);
  // Old images' object addresses are released when new ones replace them and when the page closes.
  const setImages = (next: Images | null) => {
    if (shown.current && shown.current !== next) release(shown.current);
    shown.current = next;
    setImagesState(next);
  };
  useEffect(
    () => () => {
      if (shown.current) release(shown.current);
    },
    [],
  );
  const [drawFailed, setDrawFailed] = useState(false);
  const viewed = useRef(false);

  useEffect(() => {
    if (viewed.current) return;
    viewed.current = true;
    trackEvent("recap_view", { source, detail: both ? "both" : activity ? "activity" : online ? "online" : "none" });
  }, [source, both, activity, online]);

  const charName = useMemo(() => {
    const chars = new Map(listCharacters().map((c) => [c.id, c]));
    return (id: string) => {
      const c = chars.get(id);
      return (lang === "ja" ? c?.name || c?.nameEn : c?.nameEn || c?.name) || id;
    };
  }, [lang]);

  // Images for the recaps that exist, drawn again when the data, the language or the date changes.
  useEffect(() => {
    let live = true;
    setDrawFailed(false);
    if (!online && !activity) {
      setImages(null);
      return;
    }
    void (async () => {
      try {
        const logo = await loadLogo();
        const texts: ImageTexts = { t, monthLong: monthLong(month, lang), weekdays: weekdayNames(lang), siteName: siteName(), charName, logo };
        const theme = themeFromPage();
        const kinds: ("activity" | "online")[] = [];
        const layers: Drawer[] = [];
        if (activity) {
          kinds.push("activity");
          layers.push((ctx) => drawActivityImage(ctx, activity, theme, texts));
        }
        if (online) {
          kinds.push("online");
          layers.push((ctx) => drawOnlineImage(ctx, online, theme, texts));
        }
        const { each, stacked } = await renderPngs(layers);
        const out: Images = {};
        kinds.forEach((k, i) => (out[k] = { blob: each[i], url: URL.createObjectURL(each[i]) }));
        if (stacked) out.combined = { blob: stacked, url: URL.createObjectURL(stacked) };
        if (live) setImages(out);
        else release(out);
      } catch {
        if (live) {
          setImages(null);
          setDrawFailed(true);
        }
      }
    })();
    return () => {
      live = false;
    };
  }, [online, activity, month, lang, t, charName]);

  const chosen = images?.[kind] ?? null;
  const postText = useMemo(
    () => buildPostText({ kind, online, activity, t, monthName: monthLong(month, lang), lang, mostPlayedName: online?.mostPlayed ? charName(online.mostPlayed) : null, aboutUrl: aboutUrl(lang), now: dayNow }),
    [kind, online, activity, t, month, lang, charName, dayNow],
  );
  const share = canShareFiles();
  const fileName = recapFileName(month, kind);

  const post = async () => {
    if (!chosen) return;
    if (share) {
      try {
        await navigator.share({ files: [new File([chosen.blob], fileName + ".png", { type: "image/png" })], text: postText });
        trackEvent("recap_post_clicked", { source: "shared", detail: kind });
      } catch (e) {
        const canceled = e instanceof DOMException && e.name === "AbortError";
        if (!canceled) showToast(t("recap.shareFailed"));
        trackEvent("recap_post_clicked", { source: canceled ? "share_canceled" : "share_failed", detail: kind });
      }
      return;
    }
    try {
      await navigator.clipboard.write([new ClipboardItem({ "image/png": chosen.blob })]);
    } catch {
      showToast(t("recap.copyFailed"));
      trackEvent("recap_post_clicked", { source: "copy_failed", detail: kind });
      return;
    }
    showToast(t("recap.copied"));
    trackEvent("recap_post_clicked", { source: "copied", detail: kind });
    void openUrl("https://x.com/intent/post?" + new URLSearchParams({ text: postText }).toString());
  };

  const save = async () => {
    if (!chosen) return;
    const bytes = new Uint8Array(await chosen.blob.arrayBuffer());
    const saved = await saveImageToDownloads(fileName, bytes);
    if (saved) showToast(fill(t("recap.saved"), { name: saved }));
    else showToast(t("recap.saveFailed"));
    trackEvent("recap_save_clicked", { source: saved ? "saved" : "failed", detail: kind });
  };

  const go = (m: string) => navigate(`/recap/?month=${m}`, { replace: true });
  const toggle = (which: "activity" | "online") =>
    setPick((p) => {
      const next = { ...p, [which]: !p[which] };
      return next.activity || next.online ? next : p;
    });

  return (
    <main className="rc-page" data-testid="recap-page" data-month={month} data-kind={kind}>
      <header className="rc-head">
        <h1>{t("recap.title")}</h1>
        <p className="rc-muted">{t("recap.privacy")}</p>
      </header>
      <div className="rc-monthbar">
        <button type="button" className="rc-btn" aria-label={t("recap.prevMonth")} onClick={() => go(shiftMonth(month, -1))}>
          ‹
        </button>
        <h2 className="rc-month" data-testid="recap-month">
          {monthLong(month, lang)}
          {month === current ? <span className="rc-chip">{t("playtime.currentMonth")}</span> : null}
        </h2>
        <button type="button" className="rc-btn" aria-label={t("recap.nextMonth")} disabled={month >= current} onClick={() => go(shiftMonth(month, 1))}>
          ›
        </button>
      </div>
      {!online && !activity ? (
        <p className="rc-card rc-empty" data-testid="recap-empty">
          {t("recap.empty")}
        </p>
      ) : (
        <>
          {drawFailed ? (
            <p className="rc-error" role="alert">
              {t("recap.drawFailed")}
            </p>
          ) : null}
          <div className="rc-images">
            <Figure which="activity" label={t("playtime.title")} url={images?.activity?.url} missing={activity ? null : t("recap.noActivity")} dim={both && !pick.activity} alt={fill(t("recap.imageAlt"), { month: monthLong(month, lang), kind: t("playtime.title") })} drawing={!images && !drawFailed} t={t} />
            <Figure which="online" label={t("recap.online")} url={images?.online?.url} missing={online ? null : t("recap.noOnline")} dim={both && !pick.online} alt={fill(t("recap.imageAlt"), { month: monthLong(month, lang), kind: t("recap.online") })} drawing={!images && !drawFailed} t={t} />
          </div>
          {both ? (
            <div className="rc-picks" role="group">
              <label>
                <input type="checkbox" data-testid="recap-pick-activity" checked={pick.activity} onChange={() => toggle("activity")} /> {t("playtime.title")}
              </label>
              <label>
                <input type="checkbox" data-testid="recap-pick-online" checked={pick.online} onChange={() => toggle("online")} /> {t("recap.online")}
              </label>
            </div>
          ) : null}
          <div className="rc-actions">
            <button type="button" className="rc-btn rc-primary" data-testid="recap-post" disabled={!chosen} onClick={() => void post()}>
              {t("recap.postX")}
            </button>
            <button type="button" className="rc-btn" data-testid="recap-save" disabled={!chosen} onClick={() => void save()}>
              {t("recap.saveImage")}
            </button>
          </div>
          <p className="rc-muted">{t(share ? "recap.postHintShare" : "recap.postHint")}</p>
          <pre className="rc-posttext" data-testid="recap-posttext">
            {postText}
          </pre>
        </>
      )}
    </main>
  );
}

function release(images: Images): void {
  for (const v of Object.values(images)) if (v) URL.revokeObjectURL(v.url);
}

function Figure({ which, label, url, missing, dim, alt, drawing, t }: { which: string; label: string; url?: string; missing: string | null; dim: boolean; alt: string; drawing: boolean; t: (k: string) => string }) {
  return (
    <figure className={"rc-figure" + (dim ? " rc-dim" : "")} data-testid={`recap-figure-${which}`}>
      <figcaption>{label}</figcaption>
      {missing ? (
        <p className="rc-missing">{missing}</p>
      ) : url ? (
        <img src={url} alt={alt} data-testid={`recap-image-${which}`} width={1200} height={630} />
      ) : (
        <p className="rc-missing" aria-busy={drawing}>
          {drawing ? t("recap.drawing") : ""}
        </p>
      )}
    </figure>
  );
}
