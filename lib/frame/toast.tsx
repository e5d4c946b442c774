// One toast at a time; the newest replaces the one on screen.
import { useEffect, useState } from "react";

/** Whose side a toast speaks of: its border takes that side's colour. */
export type ToastAccent = "your" | "opponent";

export interface ToastOptions {
  accent?: ToastAccent | null;
  /** How long it stays up; by default it follows the text's length. */
  ms?: number;
  /** As wide as its longest line (up to 720 px) instead of wrapping at half the window. */
  wide?: boolean;
}

interface ToastItem extends ToastOptions {
  text: string;
  seq: number;
}

let seq = 0;
let pending: ToastItem | null = null;
let hostListener: ((t: ToastItem) => void) | null = null;

export function toastDuration(text: string): number {
  return Math.min(2000 + 20 * [...text].length, 4500);
}

export function showToast(text: string, options: ToastOptions = {}): void {
  const item = { ...options, text, seq: ++seq };
  if (hostListener) hostListener(item);
  else pending = item; // shown when the host mounts; only the latest survives
}

const ACCENT_BORDER: Record<ToastAccent, string> = { your: "var(--accent-your)", opponent: "var(--accent-opp)" };

export function ToastHost() {
  const [toast, setToast] = useState<ToastItem | null>(null);
  useEffect(() => {
    hostListener = (t) => setToast(t);
    if (pending) {
      setToast(pending);
      pending = null;
    }
    return () => {
      hostListener = null;
    };
  }, []);
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast((cur) => (cur === toast ? null : cur)), toast.ms ?? toastDuration(toast.text));
    return () => clearTimeout(timer);
  }, [toast]);
  if (!toast) return null;
  const warning = toast.text.startsWith("⚠");
  const border = warning ? "var(--warning-border)" : toast.accent ? ACCENT_BORDER[toast.accent] : "var(--border-neutral)";
  return (
    <div
      key={toast.seq}
      role="status"
      aria-live="polite"
      data-testid="toast"
      data-accent={toast.accent ?? ""}
      className={warning ? "trvl-toast trvl-toast-warning" : "trvl-toast"}
      style={{
        position: "fixed",
        left: "50%",
        bottom: 80,
        transform: "translateX(-50%)",
        ...(toast.wide ? { width: "max-content", maxWidth: "min(720px, 90vw)", lineHeight: 1.55 } : { maxWidth: "calc(100vw - 32px)", lineHeight: 1.5 }),
        zIndex: 10002,
        pointerEvents: "none",
        padding: "10px 16px",
        borderRadius: 10,
        whiteSpace: "pre-line",
        background: warning ? "var(--warning-surface)" : "var(--surface-panel)",
        border: `1px solid ${border}`,
        color: warning ? "var(--warning-text)" : "var(--text-primary)",
        boxShadow: "0 8px 24px rgba(0,0,0,0.45)",
      }}
    >
      {toast.text}
    </div>
  );
}
