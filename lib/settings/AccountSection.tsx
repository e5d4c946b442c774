// The account block of the settings page: sign-in, the signed-in address and methods, sign-out,
// the auto-save status and the restore from the cloud.
import type { User } from "@supabase/supabase-js";
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { ConfirmDialog } from "../frame/ConfirmDialog";
import { Button } from "../frame/formKit";
import { FONT } from "../frame/uiKit";
import { fill, type Lang } from "../texts/texts";
import { errorLine } from "../texts/systemErrors";
import { useLang, useT } from "../texts/useTexts";
import { trackOnce } from "../telemetry/analytics";
import { fetchBackup, fetchCloudUpdatedAt, type RowInfo } from "../cloud/backupRows";
import { reopenChoice, restoreFromCloud, stopCloudSync, type SyncState } from "../cloud/cloudSync";
import { shortLocalTime, useSyncState } from "../cloud/CloudSyncHost";
import { clearTransfer, preLoginStash, setExplicitLogout } from "../account/accountBook";
import { authErrorText, currentUser, isAnonymousUser, onAuthChange, PROVIDER_NAMES, serviceConfigured, signOut, type Provider } from "../account/authClient";
import { SignInButtons } from "../account/LoginGate";
import { AUTH_ERROR_EVENT } from "../bridge/windowEvents";

const WARN = "var(--accent-warn, #d29922)";
const GOOD = "var(--accent-positive, #3fb950)";
const BAD = "var(--accent-opp)";

export function providerNames(user: User | null): string[] {
  const out: string[] = [];
  for (const id of user?.identities ?? []) {
    const p = id.provider as Provider;
    const name = PROVIDER_NAMES[p];
    if (name && !out.includes(name)) out.push(name);
  }
  return out;
}

function statusLine(t: (k: string) => string, s: SyncState, lang: Lang): { text: string; colour?: string } | null {
  switch (s.kind) {
    case "checking":
      return { text: t("account.checkingCloud") };
    case "choose":
      return { text: t("account.chooseDataStatus"), colour: WARN };
    case "postponed":
      return { text: t("account.syncNotStarted"), colour: WARN };
    case "ready":
      return { text: t("account.autoSaveLabel") + t("account.autoSaveOnEmpty") };
    case "saving":
      return { text: t("account.autoSaveLabel") + t("account.saving") };
    case "saved":
      return { text: t("account.autoSaveLabel") + t("account.lastSaved") + shortLocalTime(s.at), colour: GOOD };
    case "pending":
      return { text: t("account.autoSaveLabel") + t("account.unsavedChanges"), colour: WARN };
    case "error":
      return { text: t("account.autoSaveFailed") + errorLine(s.message, lang), colour: BAD };
    default:
      return null;
  }
}

export function AccountSection() {
  const t = useT();
  const lang = useLang();
  const sync = useSyncState();
  const [answered, setAnswered] = useState(false);
  const [user, setUser] = useState<User | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [rowTime, setRowTime] = useState<string | null>(null);
  const [fetched, setFetched] = useState<RowInfo | null>(null);
  const [fetching, setFetching] = useState(false);
  const [dialog, setDialog] = useState(false);
  const parkedBeforeSignIn = useRef(preLoginStash() !== null);
  const configured = serviceConfigured();

  useEffect(() => {
    if (!configured) return;
    let alive = true;
    void currentUser().then((u) => {
      if (!alive) return;
      setUser(u);
      setAnswered(true);
    });
    const stop = onAuthChange((u) => {
      setUser(u);
      setAnswered(true);
      if (u && !isAnonymousUser(u)) setError(null);
    });
    const onError = (ev: Event) => setError(authErrorText(String((ev as CustomEvent).detail ?? ""), lang));
    window.addEventListener(AUTH_ERROR_EVENT, onError);
    return () => {
      alive = false;
      stop();
      window.removeEventListener(AUTH_ERROR_EVENT, onError);
    };
  }, [configured, lang]);

  const real = !!user && !isAnonymousUser(user);
  useEffect(() => {
    if (answered && !real) trackOnce("login_prompt_view", "login_prompt_view", { source: "account_settings" });
  }, [answered, real]);
  useEffect(() => {
    if (!user) return;
    let alive = true;
    void fetchCloudUpdatedAt().then((r) => alive && setRowTime(r.updatedAt));
    return () => {
      alive = false;
    };
  }, [user]);

  if (!configured) return null;

  const onSignOut = async () => {
    setExplicitLogout(true);
    clearTransfer();
    await signOut();
    stopCloudSync();
    setError(null);
  };

  const openRestore = async () => {
    if (fetching) return;
    setFetching(true);
    const got = await fetchBackup();
    setFetching(false);
    if (got.error) setError(t("account.restoreFailed") + errorLine(got.error, lang));
    else {
      setFetched(got.info);
      setDialog(true);
    }
  };

  const confirmRestore = async () => {
    setDialog(false);
    setError(null);
    const r = await restoreFromCloud();
    if (r.error) setError(t("account.restoreFailed") + errorLine(r.error, lang));
  };

  const status = real ? statusLine(t, sync, lang) : null;
  const hasCopy = rowTime !== null || fetched !== null || sync.kind === "saved";
  const names = providerNames(user);
  const methods = names.join("・");
  const when = sync.kind === "saved" ? sync.at : fetched?.updatedAt ?? rowTime;
  const line: CSSProperties = { margin: "6px 0", lineHeight: 1.6 };

  return (
    <div data-testid="account-section" style={{ display: "flex", flexDirection: "column", gap: 8, marginBottom: 16 }}>
      {!answered ? null : real ? (
        <>
          <div style={line} title={methods ? fill(t("account.signInMethods"), { methods }) : undefined} data-testid="account-signed-in">
            {fill(t("account.signedInAs"), { email: user?.email ?? "" })}
            {names.length ? " （" + methods + "）" : ""}
          </div>
          <div>
            <Button small title={t("account.signOutNote")} onClick={() => void onSignOut()} data-testid="account-signout">
              {t("account.signOut")}
            </Button>
          </div>
          {status ? (
            <div data-testid="account-sync-status" style={{ ...line, color: status.colour ?? "var(--text-secondary)", fontSize: FONT.sub }}>
              {status.text}
            </div>
          ) : null}
          <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
            {sync.kind === "postponed" ? (
              <Button small onClick={reopenChoice}>
                {t("account.chooseDataBtn")}
              </Button>
            ) : null}
            {hasCopy && sync.kind !== "choose" && sync.kind !== "postponed" ? (
              <Button small title={t("account.restoreNote")} disabled={fetching} onClick={() => void openRestore()} data-testid="account-restore">
                {t("account.restoreBtn")}
              </Button>
            ) : null}
          </div>
        </>
      ) : (
        <>
          <div style={{ ...line, color: "var(--text-secondary)" }}>{t("account.signInPitch")}</div>
          <div style={{ maxWidth: 320 }}>
            <SignInButtons onError={setError} />
          </div>
        </>
      )}
      {parkedBeforeSignIn.current ? <div style={{ ...line, color: "var(--text-secondary)", fontSize: FONT.sub }}>{t("account.localDataNote")}</div> : null}
      {error ? (
        <div role="alert" data-testid="account-error" style={{ color: BAD, whiteSpace: "pre-line" }}>
          {error}
        </div>
      ) : null}
      {dialog ? (
        <ConfirmDialog
          title={t("account.restoreDialogTitle")}
          message={
            fill(t("account.restoreDialogBody"), { when: shortLocalTime(when) }) +
            (fetched?.summary
              ? fill(t("account.restoreDialogCloud"), {
                  sheets: fetched.summary.editedChars,
                  moveNotes: fetched.summary.moveNotes,
                  matchNotes: fetched.summary.matchNotes,
                  matchLogs: fetched.summary.matchLogs,
                })
              : "")
          }
          confirmLabel={t("account.restoreDialogConfirm")}
          danger
          onConfirm={() => void confirmRestore()}
          onCancel={() => setDialog(false)}
        />
      ) : null}
    </div>
  );
}
