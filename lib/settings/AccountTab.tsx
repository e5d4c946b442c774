// The account and data tab: the account section, the sharing status, the display name (and the
// TEKKEN ID section), the local data and backup section while signed out, the deletion link.
import { useEffect, useRef, useState } from "react";
import { AccountDeletionLink } from "./AccountDeletionLink";
import { AccountSection } from "./AccountSection";
import { useSignInState } from "../account/signInState";
import { isDesktopShell } from "../bridge/backendBridge";
import { Button, TextInput } from "../frame/formKit";
import { isTekken8 } from "../game/gameBuild";
import { serviceConfigured } from "../account/dataClient";
import { FONT } from "../frame/uiKit";
import { setDisplayName } from "../community/dataLayer";
import { BACKUP_ACCEPT, exportBackupFile, importBackupFile, STATUS_CLEAR_MS } from "./backupFile";
import { patchSettings } from "../store/localStore";
import { useLang, useT } from "../texts/useTexts";
import { Card, CardTitle, Note, Row, SubHeading } from "./kit";
import { useSettings } from "../store/hooks";
import { SharingStatus } from "./laterSections";
import { TekkenIdSection } from "./TekkenIdSection";
import { DISPLAY_NAME_MAX, normaliseDisplayName } from "./scanWindow";

function DisplayNameEditor() {
  const t = useT();
  const s = useSettings();
  const signIn = useSignInState();
  const community = serviceConfigured();
  const stored = typeof s.displayName === "string" ? s.displayName : "";
  const [text, setText] = useState(stored);
  const [saved, setSaved] = useState(false);
  const focused = useRef(false);
  const lastSaved = useRef(normaliseDisplayName(stored));
  useEffect(() => {
    if (focused.current) return; // an outside change waits until the user leaves the field
    setText(stored);
    lastSaved.current = normaliseDisplayName(stored);
  }, [stored]);
  useEffect(() => {
    if (!saved) return;
    const timer = setTimeout(() => setSaved(false), 1800);
    return () => clearTimeout(timer);
  }, [saved]);
  const leave = () => {
    focused.current = false;
    const v = normaliseDisplayName(text);
    setText(v);
    if (v === lastSaved.current) return;
    lastSaved.current = v;
    patchSettings({ displayName: v });
    setSaved(true);
    // The community profile carries the name too; a hand-over that fails is repaired at the next
    // start, where the newer local name wins.
    if (community && signIn.state === "signedIn") void setDisplayName(v).catch(() => {});
  };
  return (
    <div id="display-name" data-testid="display-name-editor">
      <SubHeading>{t("dispname.title")}</SubHeading>
      <Note>{t(community ? "dispname.sharedNote" : "dispname.localNote")}</Note>
      <Row>
        <TextInput
          data-testid="display-name-input"
          aria-label={t("dispname.title")}
          value={text}
          maxLength={DISPLAY_NAME_MAX}
          placeholder={community ? t("dispname.blankAnon") : undefined}
          onFocus={() => (focused.current = true)}
          onChange={(e) => setText(e.target.value)}
          onBlur={leave}
          onKeyDown={(e) => {
            if (e.key === "Enter") (e.target as HTMLInputElement).blur();
          }}
          style={{ width: 280, maxWidth: "100%" }}
        />
        {saved ? (
          <span data-testid="display-name-saved" style={{ color: "var(--accent-positive)" }}>
            {t("dispname.saved")}
          </span>
        ) : null}
      </Row>
    </div>
  );
}

function DataBackupSection({ restoredUntil }: { restoredUntil: number }) {
  const t = useT();
  const lang = useLang();
  const shell = isDesktopShell();
  // An export's line clears itself; an import's failure stays until the next action.
  const [status, setStatus] = useState<{ text: string; stays: boolean } | null>(null);
  const [restoredLeft, setRestoredLeft] = useState(() => Math.max(0, restoredUntil - Date.now()));
  const fileRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!status || status.stays) return;
    const timer = setTimeout(() => setStatus(null), STATUS_CLEAR_MS);
    return () => clearTimeout(timer);
  }, [status]);
  useEffect(() => {
    if (restoredLeft <= 0) return;
    const timer = setTimeout(() => setRestoredLeft(0), restoredLeft);
    return () => clearTimeout(timer);
  }, [restoredLeft]);
  const line = status?.text ?? (restoredLeft > 0 ? t("settings.restored") : null);
  const exportNow = async () => {
    setStatus(null);
    const line = await exportBackupFile(lang);
    if (line) setStatus({ text: line, stays: false });
  };
  const onFile = async (e: React.ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file) return;
    const outcome = await importBackupFile(file, lang);
    setStatus({ text: outcome.status, stays: !outcome.ok });
  };
  return (
    <Card testid="data-backup-section">
      <CardTitle>{t("settings.dataBackup")}</CardTitle>
      <Note>{t("settings.dataLocalOnly")}</Note>
      <Note>{t(shell ? "settings.dataUninstall" : "settings.dataBrowser")}</Note>
      <Note>{t("settings.dataSignIn")}</Note>
      <Row>
        <Button onClick={() => void exportNow()} data-testid="backup-export">
          {t("settings.backupExport")}
        </Button>
        <Button
          onClick={() => {
            setStatus(null);
            fileRef.current?.click();
          }}
          data-testid="backup-import"
        >
          {t("settings.backupImport")}
        </Button>
        <input ref={fileRef} type="file" accept={BACKUP_ACCEPT} hidden onChange={(e) => void onFile(e)} data-testid="backup-file" />
      </Row>
      <div data-testid="backup-status" aria-live="polite" style={{ minHeight: 22, overflowWrap: "anywhere" }}>
        {line ? (
          <p data-testid="backup-status-line" style={{ margin: "6px 0", lineHeight: 1.65, fontSize: FONT.body, color: line.startsWith("⚠") ? "var(--accent-opp-text)" : "var(--accent-positive)" }}>
            {line}
          </p>
        ) : null}
      </div>
    </Card>
  );
}

export function AccountTab({ restoredUntil }: { restoredUntil: number }) {
  const t = useT();
  const signIn = useSignInState();
  const configured = serviceConfigured();
  return (
    <div data-testid="tab-account">
      {configured ? <AccountSection /> : null}
      {configured ? <SharingStatus /> : null}
      <Card testid="user-info-section">
        <CardTitle>{t("settings.userInfo")}</CardTitle>
        <DisplayNameEditor />
        {isTekken8() ? <TekkenIdSection /> : null}
      </Card>
      {signIn.state === "signedOut" ? <DataBackupSection restoredUntil={restoredUntil} /> : null}
      {configured ? <AccountDeletionLink /> : null}
    </div>
  );
}
