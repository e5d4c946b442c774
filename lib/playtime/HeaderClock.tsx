// The header's clock button and its "today" panel: today's total, its level as a dot, and today's
// pieces in 24-hour form. Published into the header through its tool slot by the frame.
import { useSyncExternalStore } from "react";
import { Link, useLocation } from "react-router";
import { isAtOrBelow } from "../frame/headerRoutes";
import { usePanel } from "../frame/usePanel";
import { readSettings, subscribeStore } from "../store/localStore";
import { useLang, useT } from "../texts/useTexts";
import { pieceText } from "./pieceText";
// The play-time rules stay in the main style sheet, in their place there, with the clock that draws at every load.
import "./playtime.css";
import { usePlaySessions } from "./sessions";
import { dateKey, dayLevel, formatDuration, parseDateKey, todayPieces } from "./stats";

/** Two columns when the widest row fits in half the panel (rows are set in tabular digits). */
export const HALF_PANEL_CHARS = 16;

export function HeaderClock() {
  const t = useT();
  const lang = useLang();
  const { pathname } = useLocation();
  const panel = usePanel();
  const { sessions, running } = usePlaySessions();
  const enabled = useSyncExternalStore(subscribeStore, () => readSettings().playtime !== false, () => true);
  const now = Date.now();
  const today = dateKey(now);
  const dayStart = parseDateKey(today)!;
  const pieces = todayPieces(sessions, now);
  const total = pieces.reduce((a, p) => a + (p.to - p.from), 0);
  const level = dayLevel(total);
  const title = level > 0 ? `${t("tip.playtime")}　${t("playtime.today")} ${formatDuration(total, t)}` : t("tip.playtime");
  const rows = pieces.map((p) => pieceText(p, running, dayStart, t, lang, "headerplaytime.rangeSep"));
  const twoColumns = rows.every((r) => [...r].length <= HALF_PANEL_CHARS);
  return (
    <div className="trvl-panelhost" ref={panel.ref}>
      <button
        type="button"
        className={isAtOrBelow(pathname, "/playtime") ? "trvl-headerbtn trvl-tool trvl-current" : "trvl-headerbtn trvl-tool"}
        title={title}
        aria-label={title}
        aria-expanded={panel.open}
        data-testid="tool-playtime"
        onClick={panel.toggle}
      >
        ◷{level > 0 ? <span className={`trvl-dot pt-l${level}`} data-level={level} /> : null}
      </button>
      {panel.open ? (
        <div className="trvl-panel" data-testid="playtime-panel">
          <div className="trvl-panel-head">
            <span>
              {t("playtime.today")} {formatDuration(total, t)}
            </span>
            <Link to="/playtime" onClick={() => panel.setOpen(false)}>
              {t("playtime.seeAll")}
            </Link>
          </div>
          {!enabled ? <div className="trvl-muted">{t("playtime.offHint")}</div> : null}
          {rows.length ? (
            <div className="pt-headerrows" style={{ gridTemplateColumns: twoColumns ? "1fr 1fr" : "1fr" }} data-testid="playtime-panel-rows">
              {rows.map((r, i) => (
                <div key={i}>{r}</div>
              ))}
            </div>
          ) : enabled ? (
            <div className="trvl-muted">{t("playtime.todayEmpty")}</div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
