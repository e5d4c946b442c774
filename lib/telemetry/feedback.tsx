// The feedback dialog: free text to the maker, with a confirmation before typed text is dropped.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { ConfirmDialog } from "../frame/ConfirmDialog";
import { useEditLock } from "../frame/editLock";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { OutsideLink } from "../frame/OutsideLink";
import { useModal } from "../frame/useModal";
import { FONT, primaryButtonStyle, secondaryButtonStyle } from "../frame/uiKit";
import { useLang, useT } from "../texts/useTexts";
import { telemetryEndpoints } from "./endpoints";
import { feedbackAvailable, metaLines, sendFeedback } from "./feedbackEndpoint";
import { counter, incrementCounter } from "./scanCounters";
import { errorText } from "../bridge/errorText";

export interface FeedbackDialogProps {
  onClose: () => void;
  title?: string;
  hint?: string;
  extraMeta?: string[];
  placeholder?: string;
}

function errorAsText(e: unknown): string {
  return e instanceof Error ? "Error: " + errorText(e) : errorText(e);
}

export function FeedbackDialog({ onClose, title, hint, extraMeta, placeholder }: FeedbackDialogProps) {
  const t = useT();
  const lang = useLang();
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const [done, setDone] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const available = feedbackAvailable();
  const written = text.trim() !== "" && !sending && !done;
  useEditLock(written);
  useEffect(() => area.current?.focus(), []);

  const requestClose = () => {
    if (written) setConfirming(true);
    else onClose();
  };
  const modal = useModal({
    onEscape: () => {
      requestClose();
      return true;
    },
    escapeActive: !confirming,
    priority: 900,
  });

  const send = async () => {
    if (!text.trim() || sending || !available) return;
    setError(null);
    setSending(true);
    const meta = metaLines({ extra: extraMeta, n: counter("feedback") + 1 });
    try {
      const ok = await sendFeedback(text, meta);
      if (!ok) setError(t("fb.unavailable"));
      else {
        incrementCounter("feedback");
        setDone(true);
      }
    } catch (e) {
      setError(t("fb.sendFailed") + errorAsText(e));
    } finally {
      setSending(false);
    }
  };

  const { marshmallowUrl, xProfileUrl } = telemetryEndpoints();
  const mm = marshmallowUrl ? marshmallowUrl + (lang === "ja" ? "" : "?hl=en") : "";
  const replyParts = t("fb.replyTo").split(/(\{mm\}|\{x\})/);
  const canSend = text.trim() !== "" && !sending && available;

  return (
    <ModalOverlay style={{ zIndex: 10002 }} onBackdrop={requestClose}>
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={title ?? t("fb.title")} style={{ width: "min(92vw, 460px)", padding: 20 }}>
        <div data-trvl-feedback="" style={{ display: "flex", flexDirection: "column", gap: 12 }}>
          {done ? (
            <div style={{ textAlign: "center", padding: "12px 0" }}>
              <div style={{ fontSize: 32, color: "var(--accent-positive, #3fb950)" }}>✓</div>
              <div style={{ fontSize: FONT.titleLg, fontWeight: 700, margin: "6px 0" }}>{t("fb.sent")}</div>
              <div style={{ color: "var(--text-secondary)", lineHeight: 1.6, marginBottom: 14 }}>{t("fb.thanks")}</div>
              <button type="button" style={primaryButtonStyle} onClick={onClose}>
                {t("fb.close")}
              </button>
            </div>
          ) : (
            <>
              <div style={{ fontSize: FONT.titleLg, fontWeight: 700 }}>{title ?? t("fb.title")}</div>
              <div style={{ color: "var(--text-secondary)", lineHeight: 1.6 }}>
                {hint ?? t("fb.hint")}
                {hint === undefined ? (
                  <>
                    <br />
                    {t("fb.noReply")}
                    <br />
                    {replyParts.map((part, i) =>
                      part === "{mm}" ? (
                        <OutsideLink key={i} href={mm}>
                          {t("fb.replyMarshmallow")}
                        </OutsideLink>
                      ) : part === "{x}" ? (
                        <OutsideLink key={i} href={xProfileUrl}>
                          {t("support.xdm")}
                        </OutsideLink>
                      ) : (
                        <span key={i}>{part}</span>
                      ),
                    )}
                  </>
                ) : null}
              </div>
              <textarea
                ref={area}
                data-trvl-viewok=""
                rows={6}
                value={text}
                placeholder={placeholder ?? t("notes.placeholder")}
                onChange={(e) => setText(e.target.value)}
                style={{ width: "100%", boxSizing: "border-box", background: "var(--surface-deep)", color: "var(--text-primary)", border: "1px solid var(--border-control)", borderRadius: 8, padding: 10, fontSize: FONT.body, resize: "vertical" }}
              />
              {!available ? <div style={{ color: "var(--accent-warn, #d29922)" }}>{t("fb.unavailable")}</div> : null}
              {error ? (
                <div role="alert" style={{ color: "var(--accent-opp)" }}>
                  {error}
                </div>
              ) : null}
              <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
                <button type="button" style={secondaryButtonStyle} onClick={requestClose}>
                  {t("fb.cancel")}
                </button>
                <button type="button" style={{ ...primaryButtonStyle, opacity: canSend ? 1 : 0.45 }} disabled={!canSend} onClick={() => void send()}>
                  {sending ? t("fb.sending") : t("fb.send")}
                </button>
              </div>
            </>
          )}
        </div>
      </ModalPanel>
      {confirming ? (
        <ConfirmDialog
          title={t("fb.cancelTitle")}
          message={t("fb.cancelBody")}
          confirmLabel={t("fb.cancelOk")}
          danger
          onConfirm={() => {
            setConfirming(false);
            onClose();
          }}
          onCancel={() => setConfirming(false)}
        />
      ) : null}
    </ModalOverlay>
  );
}

// ---------------------------------------------------------------- opened from anywhere

type Request = Omit<FeedbackDialogProps, "onClose"> | null;
let open: Request = null;
const subs = new Set<() => void>();
const emit = () => subs.forEach((s) => s());

export function openFeedbackDialog(props: Omit<FeedbackDialogProps, "onClose"> = {}): void {
  open = { ...props };
  emit();
}

/** Mounted once by the frame: shows the dialog when a page asks for it. */
export function FeedbackHost() {
  const req = useSyncExternalStore(
    (cb) => {
      subs.add(cb);
      return () => subs.delete(cb);
    },
    () => open,
    () => null,
  );
  if (!req) return null;
  return (
    <FeedbackDialog
      {...req}
      onClose={() => {
        open = null;
        emit();
      }}
    />
  );
}
