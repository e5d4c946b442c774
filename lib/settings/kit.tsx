// Small pieces the settings sections share: rows, notes and ON/OFF pairs.
import type { ReactNode } from "react";
import { ChoiceButton } from "../frame/formKit";
import { FONT } from "../frame/uiKit";

export function Row({ children, wrap = true }: { children: ReactNode; wrap?: boolean }) {
  return <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: wrap ? "wrap" : "nowrap", margin: "8px 0" }}>{children}</div>;
}

export function Note({ children, warn, testid }: { children: ReactNode; warn?: boolean; testid?: string }) {
  return (
    <p
      data-testid={testid}
      style={{
        margin: "6px 0",
        lineHeight: 1.65,
        fontSize: FONT.body,
        color: warn ? "var(--warning-text)" : "var(--text-secondary)",
        overflowWrap: "anywhere",
      }}
    >
      {children}
    </p>
  );
}

export function SubHeading({ children }: { children: ReactNode }) {
  return <h3 style={{ fontSize: FONT.leadLg, margin: "18px 0 6px", color: "var(--text-primary)" }}>{children}</h3>;
}

export function Card({ children, id, testid }: { children: ReactNode; id?: string; testid?: string }) {
  return (
    <section
      id={id}
      data-testid={testid}
      style={{
        background: "var(--surface-panel)",
        border: "1px solid var(--border-neutral)",
        borderRadius: 12,
        padding: "16px 18px",
        marginBottom: 16,
      }}
    >
      {children}
    </section>
  );
}

export function CardTitle({ children }: { children: ReactNode }) {
  return <h2 style={{ fontSize: FONT.h17, margin: "0 0 8px", display: "flex", alignItems: "center", gap: 8 }}>{children}</h2>;
}

export function OnOff({
  value,
  disabled,
  onChange,
  label,
  testid,
}: {
  value: boolean;
  disabled?: boolean;
  onChange: (v: boolean) => void;
  label: string;
  testid: string;
}) {
  return (
    <div role="group" aria-label={label} style={{ display: "inline-flex", gap: 6 }} data-testid={testid}>
      <ChoiceButton selected={value} disabled={disabled} onClick={() => !value && onChange(true)} data-testid={`${testid}-on`}>
        ON
      </ChoiceButton>
      <ChoiceButton selected={!value} disabled={disabled} onClick={() => value && onChange(false)} data-testid={`${testid}-off`}>
        OFF
      </ChoiceButton>
    </div>
  );
}

export function SwitchRow({ label, heading, children }: { label: string; heading?: boolean; children: ReactNode }) {
  return (
    <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: 12, flexWrap: "wrap", margin: heading ? "18px 0 6px" : "8px 0" }}>
      {heading ? <h3 style={{ fontSize: FONT.leadLg, margin: 0 }}>{label}</h3> : <span style={{ fontSize: FONT.lead, fontWeight: 600 }}>{label}</span>}
      {children}
    </div>
  );
}
