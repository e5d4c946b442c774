// The header's update chip: shown while an update is pending; a click opens the prompt.
import type { CSSProperties } from "react";
import { useT } from "../texts/useTexts";
import { updateState } from "./updateState";
import { usePendingUpdate } from "./useUpdateState";

export function DownloadIcon({ size = 14 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" style={{ flex: "none" }}>
      <path d="M12 4v11m0 0l-4.5-4.5M12 15l4.5-4.5M5 19h14" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

const chipStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 6,
  padding: "4px 10px",
  borderRadius: 999,
  border: "1px solid var(--accent-your-line)",
  background: "var(--accent-your-soft)",
  color: "var(--text-primary)",
  fontSize: 12,
  cursor: "pointer",
  whiteSpace: "nowrap",
};

export function UpdateChip() {
  const t = useT();
  const pending = usePendingUpdate();
  if (!pending) return null;
  return (
    <button type="button" style={chipStyle} title={t("update.chipTip")} data-testid="update-chip" onClick={() => updateState.openDialog()}>
      <DownloadIcon />
      {t("update.chip") + " " + pending.version}
    </button>
  );
}
