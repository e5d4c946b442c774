// The sign-in gate of view-only mode: edits outside the settings page open it instead of taking effect.
import { useEffect, useState } from "react";
import { useLocation } from "react-router";
import { isAtOrBelow } from "../frame/headerRoutes";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { useModal } from "../frame/useModal";
import { FONT, secondaryButtonStyle } from "../frame/uiKit";
import { setWriteGuard } from "../store/localStore";
import { useLang, useT } from "../texts/useTexts";
import { authErrorText, cachedIsAnonymous, signInWithDiscord, signInWithGoogle, subscribeCachedSignIn } from "./authClient";
import { editGuard, noteUserGesture, onLoginGateRequest, viewOnlyMode } from "./viewOnly";
import { errorText } from "../bridge/errorText";

export const DISCORD_COLOUR = "#5865F2";

const TEXT_INPUT_TYPES = new Set(["", "text", "search", "number", "email", "url", "tel"]);

export function isEditableField(el: Element | null): boolean {
  if (!el) return false;
  if (el.tagName === "TEXTAREA") return true;
  if (el.tagName === "INPUT") return TEXT_INPUT_TYPES.has(((el as HTMLInputElement).getAttribute("type") ?? "").toLowerCase());
  if ((el as HTMLElement).isContentEditable) return true;
  return el.getAttribute("role") === "textbox";
}

export function exemptFromGate(el: Element | null, pathname: string): boolean {
  if (isAtOrBelow(pathname, "/settings")) return true;
  return !!el?.closest?.("[data-trvl-viewok], [data-trvl-logingate]");
}

export function SignInButtons({
  onError,
  format,
  labels = ["account.signInGoogle", "account.signInDiscord"],
}: {
  onError: (text: string | null) => void;
  format?: (raw: string) => string;
  labels?: [string, string];
}) {
  const t = useT();
  const lang = useLang();
  const shown = format ?? ((raw: string) => authErrorText(raw, lang));
  const run = async (fn: () => Promise<{ error: string | null }>) => {
    onError(null);
    try {
      const { error } = await fn();
      if (error) onError(shown(error));
    } catch (e) {
      onError(shown(errorText(e)));
    }
  };
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <button type="button" data-testid="signin-google" style={{ ...secondaryButtonStyle, background: "#fff", color: "#1f1f1f", fontWeight: 700 }} onClick={() => void run(signInWithGoogle)}>
        {t(labels[0])}
      </button>
      <button type="button" data-testid="signin-discord" style={{ ...secondaryButtonStyle, background: DISCORD_COLOUR, border: `1px solid ${DISCORD_COLOUR}`, color: "#fff", fontWeight: 700 }} onClick={() => void run(signInWithDiscord)}>
        {t(labels[1])}
      </button>
    </div>
  );
}

function GatePanel({ onClose, error, setError }: { onClose: () => void; error: string | null; setError: (e: string | null) => void }) {
  const t = useT();
  const modal = useModal({
    onEscape: () => {
      onClose();
      return true;
    },
    priority: 950,
  });
  const anon = cachedIsAnonymous() === true;
  return (
    <ModalOverlay style={{ zIndex: 10060 }} onBackdrop={onClose} data-trvl-logingate="">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t(anon ? "loginGate.titleAnon" : "loginGate.title")} style={{ maxWidth: 420, width: "100%", padding: 22, position: "relative" }}>
        <button type="button" aria-label={t("loginGate.close")} title={t("loginGate.close")} onClick={onClose} style={{ position: "absolute", top: 10, right: 12, background: "transparent", border: "none", color: "var(--text-secondary)", fontSize: 18, cursor: "pointer" }}>
          ✕
        </button>
        <div style={{ fontSize: FONT.titleLg, fontWeight: 700, marginBottom: 8, paddingRight: 24 }}>{t(anon ? "loginGate.titleAnon" : "loginGate.title")}</div>
        <div style={{ color: "var(--text-secondary)", lineHeight: 1.6, marginBottom: 16, whiteSpace: "pre-line" }}>{t(anon ? "loginGate.leadAnon" : "loginGate.lead")}</div>
        <SignInButtons onError={setError} />
        {error ? (
          <div role="alert" style={{ marginTop: 10, color: "var(--accent-opp)" }}>
            {error}
          </div>
        ) : null}
      </ModalPanel>
    </ModalOverlay>
  );
}

export function LoginGate() {
  const { pathname } = useLocation();
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    setWriteGuard(editGuard);
    return () => setWriteGuard(() => false);
  }, []);
  useEffect(
    () =>
      onLoginGateRequest(() => {
        setError(null);
        setOpen(true);
      }),
    [],
  );
  useEffect(
    () =>
      subscribeCachedSignIn(() => {
        if (!viewOnlyMode()) setOpen(false);
      }),
    [],
  );
  useEffect(() => {
    const gesture = () => noteUserGesture();
    const onFocus = (ev: FocusEvent) => {
      const el = ev.target as Element | null;
      if (!viewOnlyMode() || !isEditableField(el) || exemptFromGate(el, pathname)) return;
      (el as HTMLElement).blur?.();
      setError(null);
      setOpen(true);
    };
    const onDrag = (ev: DragEvent) => {
      if (!viewOnlyMode() || exemptFromGate(ev.target as Element | null, pathname)) return;
      ev.preventDefault();
      setError(null);
      setOpen(true);
    };
    document.addEventListener("pointerdown", gesture, true);
    document.addEventListener("keydown", gesture, true);
    document.addEventListener("focusin", onFocus, true);
    document.addEventListener("dragstart", onDrag, true);
    return () => {
      document.removeEventListener("pointerdown", gesture, true);
      document.removeEventListener("keydown", gesture, true);
      document.removeEventListener("focusin", onFocus, true);
      document.removeEventListener("dragstart", onDrag, true);
    };
  }, [pathname]);

  return open ? <GatePanel onClose={() => setOpen(false)} error={error} setError={setError} /> : null;
}
