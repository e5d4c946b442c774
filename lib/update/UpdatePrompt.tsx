// The update prompt: the schedule of checks, and the dialog that offers, downloads and installs
// a new version. Mounted once by the frame.
import { useEffect, useRef, useState } from "react";
import { openUrl } from "../bridge/backendBridge";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { useModal } from "../frame/useModal";
import { FONT, primaryButtonStyle, secondaryButtonStyle } from "../frame/uiKit";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { downloadUrl } from "../releases/releaseNotes";
import { startUpdateSchedule, updateState } from "./updateState";
import { usePendingUpdate, useUpdateDialogOpen } from "./useUpdateState";
import { errorText } from "../bridge/errorText";

type Phase = { kind: "available" } | { kind: "downloading"; downloaded: number; total: number | null } | { kind: "error"; detail: string };

/** "ダウンロード中 42%", "ダウンロード中…" without a length, the restart text once complete. */
export function downloadText(t: (k: string) => string, downloaded: number, total: number | null): string {
  if (total === null || !(total > 0)) return t("update.downloading") + "…";
  const pct = Math.min(100, Math.round((downloaded / total) * 100));
  return pct >= 100 ? t("update.restarting") : `${t("update.downloading")} ${pct}%`;
}

function UpdateDialog({ failures }: { failures: { current: number } }) {
  const t = useT();
  const lang = useLang();
  const pending = usePendingUpdate();
  const [phase, setPhase] = useState<Phase>({ kind: "available" });
  const laterRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    laterRef.current?.focus();
  }, []);
  const close = () => updateState.closeDialog();
  const modal = useModal({
    onEscape: () => {
      close();
      return true;
    },
    escapeActive: phase.kind !== "downloading",
    priority: 20,
  });
  if (!pending) return null;
  const install = () => {
    setPhase({ kind: "downloading", downloaded: 0, total: null });
    pending
      .install((downloaded, total) => setPhase({ kind: "downloading", downloaded, total }))
      .catch((err: unknown) => {
        failures.current += 1;
        setPhase({ kind: "error", detail: errorText(err) });
      });
  };
  return (
    <ModalOverlay style={{ zIndex: 10001 }} data-trvl-notice="update">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("update.title")} style={{ width: "min(100%, 420px)", padding: 22 }}>
        <div data-testid="update-dialog" data-phase={phase.kind}>
          <h2 style={{ fontSize: FONT.h18, margin: "0 0 12px" }}>{t("update.title")}</h2>
          {phase.kind === "available" ? (
            <>
              <p style={{ fontSize: FONT.leadLg, fontWeight: 700, margin: "0 0 10px" }} data-testid="update-versions">
                {"TORAVEL " + pending.currentVersion + " → " + pending.version}
              </p>
              <p style={{ color: "var(--text-secondary)", margin: "0 0 18px", lineHeight: 1.6 }}>{t("update.laterNote")}</p>
              <div style={{ display: "flex", justifyContent: "flex-end", gap: 10 }}>
                <button ref={laterRef} type="button" style={secondaryButtonStyle} onClick={close}>
                  {t("update.later")}
                </button>
                <button type="button" style={primaryButtonStyle} onClick={install} data-testid="update-now">
                  {t("update.now")}
                </button>
              </div>
            </>
          ) : null}
          {phase.kind === "downloading" ? (
            <>
              <p style={{ margin: "0 0 10px", lineHeight: 1.6 }} data-testid="update-progress-text" aria-live="polite">
                {downloadText(t, phase.downloaded, phase.total)}
              </p>
              <div style={{ height: 8, borderRadius: 4, background: "var(--surface-deep)", overflow: "hidden" }}>
                <div
                  role="progressbar"
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={phase.total ? Math.min(100, Math.round((phase.downloaded / phase.total) * 100)) : undefined}
                  style={{
                    height: "100%",
                    width: phase.total ? `${Math.min(100, (phase.downloaded / phase.total) * 100)}%` : "35%",
                    background: "var(--accent-your)",
                    transition: "width 150ms",
                  }}
                />
              </div>
            </>
          ) : null}
          {phase.kind === "error" ? (
            <>
              <p style={{ margin: "0 0 10px", color: "var(--warning-text)", lineHeight: 1.6, overflowWrap: "anywhere" }} data-testid="update-error">
                {fill(t("update.failed"), { detail: phase.detail })}
              </p>
              {failures.current >= 2 ? (
                <div style={{ margin: "0 0 14px" }} data-testid="update-failed-twice">
                  <p style={{ color: "var(--text-secondary)", margin: "0 0 8px", lineHeight: 1.6 }}>{t("update.failedTwice")}</p>
                  <button
                    type="button"
                    style={secondaryButtonStyle}
                    disabled={!downloadUrl(lang)}
                    onClick={() => void openUrl(downloadUrl(lang))}
                    data-testid="update-open-download"
                  >
                    {t("update.openDownload")}
                  </button>
                </div>
              ) : null}
              <div style={{ display: "flex", justifyContent: "flex-end", gap: 10 }}>
                <button type="button" style={secondaryButtonStyle} onClick={close}>
                  {t("update.later")}
                </button>
                <button type="button" style={primaryButtonStyle} onClick={install} data-testid="update-retry">
                  {t("update.retry")}
                </button>
              </div>
            </>
          ) : null}
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

export function UpdatePrompt() {
  const open = useUpdateDialogOpen();
  // Failures are counted while the prompt stays mounted; closing the dialog resets only its phase.
  const failures = useRef(0);
  useEffect(() => startUpdateSchedule(), []);
  return open ? <UpdateDialog failures={failures} /> : null;
}
