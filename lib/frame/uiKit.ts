// Shared style constants of the pages: one font scale, one modal look, one set of accents.
import type { CSSProperties } from "react";

export const FONT = {
  micro: 9, badgeSm: 10, badge: 10.5, label: 11, note: 11.5, subSm: 12, sub: 12.5, body: 13, bodyLg: 13.5,
  lead: 14, leadLg: 14.5, title: 15, titleLg: 16, h17: 17, h18: 18, h19: 19, h20: 20, h21: 21, h22: 22,
  h24: 24, h25: 25, h29: 29, h30: 30, h36: 36, h40: 40, h56: 56,
} as const;

export const ACCENT = {
  your: { rgb: "61, 125, 246" },
  opp: { rgb: "224, 72, 60" },
  community: { rgb: "143, 111, 216" },
  analysis: { rgb: "63, 182, 207" },
  positive: { rgb: "127, 185, 138" },
} as const;

export type AccentName = keyof typeof ACCENT;

export const HEAT_STEPS = [
  { bg: "var(--heat-1)", fg: "#e8ecf3" },
  { bg: "var(--heat-2)", fg: "#e8ecf3" },
  { bg: "var(--heat-3)", fg: "#0b0e14" },
  { bg: "var(--heat-4)", fg: "#0b0e14" },
] as const;

export const modalOverlayStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  background: "rgba(0, 0, 0, 0.55)",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  padding: 20,
};

export const modalPanelStyle: CSSProperties = {
  background: "var(--surface-panel)",
  border: "1px solid var(--border-neutral)",
  borderRadius: 14,
  boxShadow: "0 24px 60px rgba(0, 0, 0, 0.6)",
  color: "var(--text-primary)",
};

export const secondaryButtonStyle: CSSProperties = {
  padding: "8px 16px",
  borderRadius: "var(--radius-control)",
  border: "1px solid var(--border-control)",
  background: "transparent",
  color: "var(--text-primary)",
  fontSize: FONT.body,
  cursor: "pointer",
};

export const primaryButtonStyle: CSSProperties = {
  padding: "8px 20px",
  borderRadius: "var(--radius-control)",
  border: "1px solid var(--accent-your)",
  background: "var(--accent-your)",
  color: "var(--text-on-accent)",
  fontSize: FONT.body,
  fontWeight: 700,
  cursor: "pointer",
};

export const dangerButtonStyle: CSSProperties = {
  ...primaryButtonStyle,
  border: "1px solid var(--accent-opp)",
  background: "var(--accent-opp)",
};

export const chipStyle: CSSProperties = { padding: "5px 13px", fontSize: FONT.body };

export const sectionLabelStyle: CSSProperties = { fontSize: 12, fontWeight: 700, letterSpacing: 2 };
