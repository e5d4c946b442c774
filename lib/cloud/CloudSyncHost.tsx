// Mounted once by the frame: runs the sync, finishes desktop sign-ins, greets a signed-in account, and
// shows the choice dialog and the signed-out cover.
import { useEffect, useState, useSyncExternalStore } from "react";
import { explicitLogout } from "../account/accountBook";
import { checkRedirectError, handleOAuthCallback, onSignedIn, setLinkConflictAsk } from "../account/authClient";
import { SignInButtons } from "../account/LoginGate";
import { isDesktopShell, onOauthCallback } from "../bridge/backendBridge";
import { ConfirmDialog } from "../frame/ConfirmDialog";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { useModal } from "../frame/useModal";
import { showToast } from "../frame/toast";
import { FONT, dangerButtonStyle, primaryButtonStyle, secondaryButtonStyle } from "../frame/uiKit";
import type { SnapshotSummary } from "../store/snapshot";
import { fill, lookupText } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { decideLater, getSyncState, keepLocalData, startCloudSync, subscribeSyncState, SWITCHED_NOTICE_KEY, useCloudData, type SyncState } from "./cloudSync";
import { sessionGet, sessionRemove } from "../store/storageKeys";
import { AUTH_ERROR_EVENT, LOCK_CHANGE_EVENT } from "../bridge/windowEvents";


export function dispatchAuthError(text: string): void {
  window.dispatchEvent(new CustomEvent(AUTH_ERROR_EVENT, { detail: text }));
}

/** Year/month/day hours:minutes in local time, every part but the year two digits. */
export function shortLocalTime(iso: string | null | undefined): string {
  const d = iso ? new Date(iso) : null;
  if (!d || Number.isNaN(d.getTime())) return "-";
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}/${p(d.getMonth() + 1)}/${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

export function useSyncState(): SyncState {
  return useSyncExternalStore(subscribeSyncState, getSyncState, getSyncState);
}

function countsLine(t: (k: string) => string, s: SnapshotSummary): string {
  return fill(t("cloudsync.counts"), { sheets: s.editedChars, moveNotes: s.moveNotes, matchNotes: s.matchNotes, matchLogs: s.matchLogs });
}

function ChoiceDialog({ state }: { state: Extract<SyncState, { kind: "choose" }> }) {
  const t = useT();
  const modal = useModal();
  const blank = state.local.editedChars === 0 && state.local.moveNotes === 0;
  const row = (label: string, when: string, counts: string, note?: string) => (
    <div style={{ border: "1px solid var(--border-neutral)", borderRadius: 10, padding: "10px 12px" }}>
      <div style={{ fontWeight: 700, marginBottom: 4 }}>{label}</div>
      <div style={{ color: "var(--text-secondary)", fontSize: FONT.sub }}>{when}</div>
      <div style={{ color: "var(--text-secondary)", fontSize: FONT.sub }}>{counts}</div>
      {note ? <div style={{ color: "var(--accent-warn, #d29922)", fontSize: FONT.sub, marginTop: 2 }}>{note}</div> : null}
    </div>
  );
  return (
    <ModalOverlay style={{ zIndex: 10001 }} data-trvl-keymodal="confirm">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("cloudsync.chooseTitle")} style={{ maxWidth: 480, width: "100%", padding: 20 }}>
        <div data-testid="cloud-choice" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
          <div style={{ fontSize: FONT.titleLg, fontWeight: 700 }}>{t("cloudsync.chooseTitle")}</div>
          <div style={{ color: "var(--text-secondary)", lineHeight: 1.6, whiteSpace: "pre-line" }}>{t("cloudsync.chooseBody")}</div>
          {row(
            t("cloudsync.cloudLabel"),
            fill(t("cloudsync.cloudWhen"), { when: shortLocalTime(state.cloud.updatedAt), device: state.cloud.device ?? t("cloudsync.unknownDevice") }),
            countsLine(t, state.cloud.summary),
          )}
          {row(
            t("cloudsync.localLabel"),
            state.local.lastEditedAt ? fill(t("cloudsync.localWhen"), { when: shortLocalTime(state.local.lastEditedAt) }) : t("cloudsync.localWhenNone"),
            countsLine(t, state.local),
            blank ? t("cloudsync.localBlank") : undefined,
          )}
          <div style={{ color: "var(--text-muted)", fontSize: FONT.sub }}>{t("cloudsync.sheetCountNote")}</div>
          <div style={{ display: "flex", flexWrap: "wrap", justifyContent: "flex-end", gap: 8 }}>
            <button type="button" style={secondaryButtonStyle} onClick={decideLater}>
              {t("cloudsync.decideLater")}
            </button>
            <button type="button" style={primaryButtonStyle} onClick={keepLocalData}>
              {t("cloudsync.keepLocal")}
            </button>
            <button type="button" style={blank ? primaryButtonStyle : dangerButtonStyle} onClick={useCloudData}>
              {t("cloudsync.useCloud")}
            </button>
          </div>
          <div style={{ color: "var(--text-muted)", fontSize: FONT.sub, lineHeight: 1.5 }}>{t("cloudsync.decideLaterNote")}</div>
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

function SignedOutCover() {
  const t = useT();
  const [error, setError] = useState<string | null>(null);
  const modal = useModal();
  return (
    <ModalOverlay style={{ zIndex: 10055, background: "var(--surface-page, #0b0e14)" }}>
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("cloudsync.signedOut")} style={{ maxWidth: 420, width: "100%", padding: 24 }}>
        <div data-testid="signed-out-cover">
          <div style={{ fontSize: FONT.titleLg, fontWeight: 700, marginBottom: 8 }}>{t("cloudsync.signedOut")}</div>
          <div style={{ color: "var(--text-secondary)", lineHeight: 1.6, marginBottom: 16 }}>{t("cloudsync.signedOutNote")}</div>
          <SignInButtons onError={setError} format={(raw) => t("cloudsync.signInFailed") + raw} labels={["cloudsync.signInGoogle", "cloudsync.signInDiscord"]} />
          {error ? (
            <div role="alert" style={{ marginTop: 10, color: "var(--accent-opp)" }}>
              {error}
            </div>
          ) : null}
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

function useExplicitLogout(): boolean {
  return useSyncExternalStore(
    (cb) => {
      window.addEventListener(LOCK_CHANGE_EVENT, cb);
      return () => window.removeEventListener(LOCK_CHANGE_EVENT, cb);
    },
    explicitLogout,
    () => false,
  );
}

/** `startSharing` starts the community layer once the sync has started (the frame hands it over). */
export function CloudSyncHost({ startSharing }: { startSharing: () => void }) {
  const lang = useLang();
  const t = useT();
  const state = useSyncState();
  const loggedOut = useExplicitLogout();
  const [ask, setAsk] = useState<((yes: boolean) => void) | null>(null);

  useEffect(() => {
    const stop = startCloudSync();
    startSharing();
    return stop;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- started once per mount, as the sync itself is
  }, []);
  useEffect(() => onSignedIn(() => showToast(lookupText("cloudsync.signedIn", lang))), [lang]);
  useEffect(() => {
    if (sessionGet(SWITCHED_NOTICE_KEY) === "1") {
      sessionRemove(SWITCHED_NOTICE_KEY);
      showToast(lookupText("cloudsync.switchedAccount", lang));
    }
  }, [lang]);
  useEffect(() => {
    // The question asked before an anonymous user's shared contributions are deleted.
    setLinkConflictAsk(() => new Promise<boolean>((resolve) => setAsk(() => resolve)));
    return () => setLinkConflictAsk(null);
  }, []);
  useEffect(() => {
    void checkRedirectError().then(({ error }) => {
      if (error) dispatchAuthError(error);
    });
    if (!isDesktopShell()) return;
    let unlisten: () => void = () => {};
    let alive = true;
    void onOauthCallback((url) => {
      void handleOAuthCallback(String(url)).then(({ error }) => {
        if (error) dispatchAuthError(error);
      });
    }).then((un) => {
      if (alive) unlisten = un;
      else un();
    });
    return () => {
      alive = false;
      unlisten();
    };
  }, []);

  const answer = (yes: boolean) => {
    ask?.(yes);
    setAsk(null);
  };
  return (
    <>
      {loggedOut ? <SignedOutCover /> : null}
      {state.kind === "choose" ? <ChoiceDialog state={state} /> : null}
      {ask ? (
        <ConfirmDialog
          title={t("account.linkConflictTitle")}
          message={t("account.linkConflictBody")}
          confirmLabel={t("account.linkConflictOk")}
          danger
          onConfirm={() => answer(true)}
          onCancel={() => answer(false)}
        />
      ) : null}
    </>
  );
}
