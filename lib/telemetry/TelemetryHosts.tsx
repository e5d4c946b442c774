// The telemetry pieces the frame mounts: the uncaught-error reporter, start-up analytics, the
// screen-view reporter and the shared-note cap dialog.
import { useEffect, useState } from "react";
import { useLocation } from "react-router";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { useModal } from "../frame/useModal";
import { waitStartupLatch } from "../frame/startupLatch";
import { FONT, primaryButtonStyle } from "../frame/uiKit";
import { useT } from "../texts/useTexts";
import { dailyPing, trackOnce, trackScreen } from "./analytics";
import { feedbackAvailable, loadReportVersion } from "./feedbackEndpoint";
import { fromErrorEvent, fromRejection, reportUncaught, takeNoteCapSignal } from "./reports";
import { NOTE_CAP_EVENT } from "../bridge/windowEvents";

export function ErrorReporter() {
  useEffect(() => {
    if (!feedbackAvailable()) return;
    void loadReportVersion();
    const path = () => (typeof location === "undefined" ? "" : location.pathname);
    const onError = (ev: ErrorEvent) => {
      const e = fromErrorEvent(ev);
      if (e) void reportUncaught(e, path());
    };
    const onRejection = (ev: PromiseRejectionEvent) => void reportUncaught(fromRejection(ev.reason), path());
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    return () => {
      window.removeEventListener("error", onError);
      window.removeEventListener("unhandledrejection", onRejection);
    };
  }, []);
  return null;
}

export function StartupAnalytics() {
  useEffect(() => {
    let alive = true;
    trackOnce("app_open");
    void Promise.all([new Promise((r) => setTimeout(r, 3000)), waitStartupLatch(8000)]).then(() => {
      if (alive) dailyPing();
    });
    return () => {
      alive = false;
    };
  }, []);
  return null;
}

export function ScreenViewReporter() {
  const { pathname } = useLocation();
  useEffect(() => {
    const timer = setTimeout(() => trackScreen(pathname), 1000);
    return () => clearTimeout(timer);
  }, [pathname]);
  return null;
}


/** The community upload signals a cap with this event: detail {kind: "move" | "matchup", dropped}. */
export function signalNoteCap(kind: "move" | "matchup", dropped: number): void {
  window.dispatchEvent(new CustomEvent(NOTE_CAP_EVENT, { detail: { kind, dropped } }));
}

function NoteCapDialog({ kind, onClose }: { kind: "move" | "matchup"; onClose: () => void }) {
  const t = useT();
  const modal = useModal({
    onEscape: () => {
      onClose();
      return true;
    },
    priority: 1000,
  });
  return (
    <ModalOverlay style={{ zIndex: 10001 }} onBackdrop={onClose} data-trvl-keymodal="confirm">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("notecap.title")} style={{ maxWidth: 460, width: "100%", padding: 20 }}>
        <div style={{ fontSize: FONT.titleLg, fontWeight: 700, marginBottom: 10 }}>{t("notecap.title")}</div>
        <div style={{ whiteSpace: "pre-line", color: "var(--text-secondary)", lineHeight: 1.6, marginBottom: 18 }}>
          {t(kind === "move" ? "notecap.bodyMove" : "notecap.bodyMatchup")}
          {feedbackAvailable() ? "\n\n" + t("notecap.sent") : ""}
        </div>
        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <button type="button" style={primaryButtonStyle} onClick={onClose}>
            {t("notecap.close")}
          </button>
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

export function NoteCapHost() {
  const [kind, setKind] = useState<"move" | "matchup" | null>(null);
  useEffect(() => {
    const on = (ev: Event) => {
      const d = (ev as CustomEvent<{ kind?: string; dropped?: number }>).detail ?? {};
      const k = d.kind === "move" ? "move" : "matchup";
      if (takeNoteCapSignal(k, Number(d.dropped) || 0)) setKind(k);
    };
    window.addEventListener(NOTE_CAP_EVENT, on);
    return () => window.removeEventListener(NOTE_CAP_EVENT, on);
  }, []);
  return kind ? <NoteCapDialog kind={kind} onClose={() => setKind(null)} /> : null;
}
