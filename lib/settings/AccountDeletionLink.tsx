// The account-deletion link of the settings page, with its danger confirmation.
import type { User } from "@supabase/supabase-js";
import { useEffect, useState } from "react";
import { ConfirmDialog } from "../frame/ConfirmDialog";
import { FONT } from "../frame/uiKit";
import { useT } from "../texts/useTexts";
import { stopCloudSync } from "../cloud/cloudSync";
import { currentUser, deleteOwnAccount, isAnonymousUser, onAuthChange, serviceConfigured } from "../account/authClient";

export function AccountDeletionLink() {
  const t = useT();
  const [user, setUser] = useState<User | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const configured = serviceConfigured();

  useEffect(() => {
    if (!configured) return;
    let alive = true;
    void currentUser().then((u) => alive && setUser(u));
    const stop = onAuthChange((u) => setUser(u));
    return () => {
      alive = false;
      stop();
    };
  }, [configured]);

  if (!configured) return null;
  const real = !!user && !isAnonymousUser(user);
  if (!real && message === null) return null;

  const run = async () => {
    setConfirming(false);
    setMessage(null);
    const { error } = await deleteOwnAccount();
    if (error) setMessage(t("account.deleteFailed") + error);
    else {
      stopCloudSync();
      setUser(null);
      setMessage(t("account.deleted"));
    }
  };

  return (
    <div data-testid="account-deletion" style={{ fontSize: FONT.sub, marginTop: 8 }}>
      {real ? (
        <button
          type="button"
          onClick={() => setConfirming(true)}
          style={{ background: "none", border: "none", padding: 0, color: "var(--text-muted)", textDecoration: "underline", cursor: "pointer", fontSize: FONT.sub }}
        >
          {t("account.deleteLink")}
        </button>
      ) : null}
      {message ? <div role="status" style={{ marginTop: 6, color: "var(--text-secondary)" }}>{message}</div> : null}
      {confirming ? (
        <ConfirmDialog
          title={t("account.deleteDialogTitle")}
          message={t("account.deleteDialogBody")}
          confirmLabel={t("account.deleteDialogConfirm")}
          danger
          onConfirm={() => void run()}
          onCancel={() => setConfirming(false)}
        />
      ) : null}
    </div>
  );
}
