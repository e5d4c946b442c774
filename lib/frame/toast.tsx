// One toast at a time; the newest replaces the one on screen.
import { useEffect, useState } from "react";

interface ToastItem {
  text: string;
  seq: number;
}

let seq = 0;
let pending: ToastItem | null = null;
let hostListener: ((t: ToastItem) => void) | null = null;

export function toastDuration(text: string): number {
  return Math.min(2000 + 20 * [...text].length, 4500);
}

export function showToast(text: string): void {
  const item = { text, seq: ++seq };
  if (hostListener) hostListener(item);
  else pending = item; // shown when the host mounts; only the latest survives
}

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
    const timer = setTimeout(() => setToast((cur) => (cur === toast ? null : cur)), toastDuration(toast.text));
    return () => clearTimeout(timer);
  }, [toast]);
  if (!toast) return null;
  const warning = toast.text.startsWith("⚠");
  return (
    <div
      key={toast.seq}
      role="status"
      aria-live="polite"
      data-testid="toast"
      className={warning ? "trvl-toast trvl-toast-warning" : "trvl-toast"}
      style={{
        position: "fixed",
        left: "50%",
        bottom: 80,
        transform: "translateX(-50%)",
        maxWidth: "calc(100vw - 32px)",
        lineHeight: 1.5,
        zIndex: 10002,
        pointerEvents: "none",
        padding: "10px 16px",
        borderRadius: 10,
        whiteSpace: "pre-line",
        background: warning ? "var(--warning-surface)" : "var(--surface-panel)",
        border: `1px solid ${warning ? "var(--warning-border)" : "var(--border-neutral)"}`,
        color: warning ? "var(--warning-text)" : "var(--text-primary)",
        boxShadow: "0 8px 24px rgba(0,0,0,0.45)",
      }}
    >
      {toast.text}
    </div>
  );
}
