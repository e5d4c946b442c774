import { useEffect, useRef } from "react";
import { useT } from "../texts/useTexts";
import { ModalOverlay, ModalPanel } from "./modal";
import { useModal } from "./useModal";
import { dangerButtonStyle, FONT, primaryButtonStyle, secondaryButtonStyle } from "./uiKit";

export interface ConfirmDialogProps {
  title: string;
  message?: string;
  confirmLabel: string;
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({ title, message, confirmLabel, danger, onConfirm, onCancel }: ConfirmDialogProps) {
  const t = useT();
  // Escape belongs to the dialog before any other handler.
  const modal = useModal({
    onEscape: () => {
      onCancel();
      return true;
    },
    priority: 1000,
  });
  const confirmRef = useRef<HTMLButtonElement>(null);
  useEffect(() => confirmRef.current?.focus(), []);
  return (
    <ModalOverlay style={{ zIndex: 10001 }} onBackdrop={onCancel} data-trvl-keymodal="confirm">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={title} style={{ maxWidth: 420, width: "100%", padding: 20 }}>
        <div style={{ fontSize: FONT.titleLg, fontWeight: 700, marginBottom: 10 }}>{title}</div>
        {message ? (
          <div style={{ whiteSpace: "pre-line", color: "var(--text-secondary)", lineHeight: 1.6, marginBottom: 18 }}>{message}</div>
        ) : null}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <button type="button" style={secondaryButtonStyle} onClick={onCancel} data-testid="confirm-cancel">
            {t("confirm.cancel")}
          </button>
          <button
            type="button"
            ref={confirmRef}
            style={danger ? dangerButtonStyle : primaryButtonStyle}
            onClick={onConfirm}
            data-testid="confirm-ok"
          >
            {confirmLabel}
          </button>
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}
