// The dock at the bottom of every page: the match scan button, the hot-key label, the automatic
// scan switch, My Focus and feedback; and the My Focus panel it opens.

import { useCallback, useEffect, useRef, useState } from "react";
import { useLocation } from "react-router";
import { captureNow, getScanStatus, isDesktopShell, onScanStatus, onWindowFocusChanged, setAutoScan, type Unlisten } from "../../bridge/backendBridge";
import { showToast } from "../../frame/toast";
import { currentGameId } from "../../game/gameBuild";
import { openFeedbackDialog } from "../../telemetry/feedback";
import { patchSettings, readSettings } from "../../store/localStore";
import { fill } from "../../texts/texts";
import { useT } from "../../texts/useTexts";
import { hotkeyLabel, scanLabel } from "./focusRules";
import { followScannedOwnCharacter, rememberAutoOpen, takeAutoOpen } from "./focusStore";
import { laterPart, useLaterPart } from "../../frame/laterPart";
// The panel's style rules stay in the main style sheet, in the place they had there, so the order of
// its rules against the pages' own sheets does not depend on when the panel's chunk comes in.
import "../../framedata/framedata.css";
import "./community.css";
import "../hover/hover.css";
import "../matchup/matchup.css";
import "./focus.css";
import { useSettings } from "../../store/hooks";
import { AUTOSCAN_CHANGED_EVENT, AUTO_OPEN_EVENT, SF6_MYCHAR_EVENT } from "../../bridge/windowEvents";

const SWEEP_MS = 1400;
const WEB_ONLY_MS = 3000;

// The panel is drawn only once it is opened; the dock, which starts the timers and listeners, is not.
const panelPart = laterPart(() => import("./FocusPanel"));

/** Whether the game window is present, from the command at start and on focus and from `scan-status`. */
function useGamePresent(): boolean {
  const [present, setPresent] = useState(false);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    const ask = () => void getScanStatus().then((v) => live && setPresent(v), () => {});
    ask();
    const subs: Promise<Unlisten>[] = [
      onScanStatus((p) => live && setPresent(p === true)),
      onWindowFocusChanged((f) => f && ask()),
    ];
    return () => {
      live = false;
      for (const s of subs) void s.then((un) => un(), () => {});
    };
  }, []);
  return present;
}

export function FocusDock() {
  const t = useT();
  const settings = useSettings();
  const { pathname } = useLocation();
  const present = useGamePresent();
  const shell = isDesktopShell();
  const [open, setOpen] = useState(false);
  const [sweep, setSweep] = useState<"" | "panel" | "button">("");
  const [webOnly, setWebOnly] = useState(false);
  const [, bump] = useState(0);
  const openRef = useRef(open);
  openRef.current = open;
  // Opened with the button, the panel takes focus (it comes before the dock in the tab order) and
  // gives it back to the button when it closes; opened by a scan, it leaves focus where it is.
  const focusBtn = useRef<HTMLButtonElement>(null);
  const [byButton, setByButton] = useState(false);
  const closePanel = () => {
    const el = document.activeElement;
    const held = !el || el === document.body || !!el.closest('[data-testid="focus-panel"]');
    setOpen(false);
    if (held) focusBtn.current?.focus();
  };
  const onSheet = pathname.replace(/\/+$/, "") === "/sheet";
  const FocusPanel = useLaterPart(panelPart, open)?.FocusPanel;

  // The scan's own-character record (Street Fighter 6) moves the focus character.
  useEffect(() => {
    followScannedOwnCharacter();
    const follow = () => followScannedOwnCharacter();
    window.addEventListener(SF6_MYCHAR_EVENT, follow);
    return () => window.removeEventListener(SF6_MYCHAR_EVENT, follow);
  }, []);

  const honour = useCallback(() => {
    const wantPanel = readSettings().focusAutoOpenOnScan !== false || openRef.current;
    if (wantPanel && !openRef.current) setByButton(false);
    if (wantPanel) setOpen(true);
    setSweep(wantPanel ? "panel" : "button");
  }, []);

  useEffect(() => {
    if (!sweep) return;
    const id = setTimeout(() => setSweep(""), SWEEP_MS);
    return () => clearTimeout(id);
  }, [sweep]);

  // A scan request is kept for a sheet page that mounts within 8 s; only /sheet honours it.
  useEffect(() => {
    const onRequest = () => {
      rememberAutoOpen(Date.now());
      if (window.location.pathname.replace(/\/+$/, "") === "/sheet" && takeAutoOpen(Date.now())) honour();
    };
    window.addEventListener(AUTO_OPEN_EVENT, onRequest);
    return () => window.removeEventListener(AUTO_OPEN_EVENT, onRequest);
  }, [honour]);
  useEffect(() => {
    if (onSheet && takeAutoOpen(Date.now())) honour();
  }, [onSheet, honour]);

  // Another page's change of the switch, and the window coming back to the front.
  useEffect(() => {
    const reread = () => bump((n) => n + 1);
    window.addEventListener(AUTOSCAN_CHANGED_EVENT, reread);
    window.addEventListener("focus", reread);
    return () => {
      window.removeEventListener(AUTOSCAN_CHANGED_EVENT, reread);
      window.removeEventListener("focus", reread);
    };
  }, []);

  useEffect(() => {
    if (!webOnly) return;
    const id = setTimeout(() => setWebOnly(false), WEB_ONLY_MS);
    return () => clearTimeout(id);
  }, [webOnly]);

  const autoScan = settings.autoScan === true;
  const sf6 = currentGameId() === "sf6";
  const label = scanLabel({
    autoScan,
    present,
    sf6,
    scanMode: typeof settings.scanMode === "string" ? settings.scanMode : undefined,
    alias: typeof settings.scanWindowAlias === "string" ? settings.scanWindowAlias : undefined,
  });
  const sub = label.sub ? fill(t(label.sub), { name: label.name ?? "" }) : "";

  const capture = () => {
    if (!shell) return setWebOnly(true);
    // A failed scan is told by the scan handler, which hears its ocr-error.
    captureNow().catch(() => {});
  };
  const flip = () => {
    if (!shell) return setWebOnly(true);
    const next = !autoScan;
    patchSettings({ autoScan: next });
    window.dispatchEvent(new Event(AUTOSCAN_CHANGED_EVENT));
    setAutoScan(next, "toggle").catch((e) => showToast(typeof e === "string" ? e : String((e as Error)?.message ?? e)));
  };

  return (
    <>
      <div className="mf-dock-space" aria-hidden />
      {open && FocusPanel ? <FocusPanel onClose={closePanel} sweep={sweep === "panel"} takeFocus={byButton} /> : null}
      <aside className="mf-dock" aria-label={t("vs.capture")} data-trvl-scan-control="" data-testid="focus-dock">
        <button type="button" className="mf-btn mf-capture" data-testid="dock-capture" onClick={capture}>
          {t("vs.capture")}
        </button>
        <span className="mf-hotkey" data-testid="dock-hotkey">{hotkeyLabel(settings.ocrHotkey)}</span>
        <button
          type="button"
          role="switch"
          aria-checked={autoScan}
          className="mf-btn mf-switch"
          data-testid="dock-autoscan"
          data-dot={label.dot}
          onClick={flip}
        >
          <span className={`mf-dot mf-dot-${label.dot}`} aria-hidden />
          <span className="mf-switch-text">
            <span className="mf-switch-main">
              {t("vs.autoScan")} <b>{autoScan ? "ON" : "OFF"}</b>
            </span>
            {sub ? <span className="mf-switch-sub" data-testid="dock-scan-sub">{sub}</span> : null}
          </span>
        </button>
        <button
          type="button"
          className={`mf-btn mf-focus${sweep ? " mf-sweep" : ""}${open ? " is-on" : ""}`}
          data-testid="dock-focus"
          data-sweep={sweep || undefined}
          aria-expanded={open}
          title={t("tip.focus")}
          ref={focusBtn}
          onClick={() => {
            setByButton(!open);
            setOpen((o) => !o);
          }}
        >
          {t("focus.title")}
        </button>
        <button type="button" className="mf-btn mf-feedback" data-testid="dock-feedback" title={t("tip.feedback")} aria-label={t("tip.feedback")} onClick={() => openFeedbackDialog()}>
          ✉
        </button>
        {webOnly ? (
          <span className="mf-webonly" role="status" data-testid="dock-web-only">
            {t("scan.webOnly")}
          </span>
        ) : null}
      </aside>
    </>
  );
}
