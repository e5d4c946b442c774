// Form pieces shared by the settings page and pages like it.
import type { ButtonHTMLAttributes, CSSProperties, InputHTMLAttributes, ReactNode } from "react";
import { FONT } from "./uiKit";

export function Section({ title, id, children }: { title: ReactNode; id?: string; children: ReactNode }) {
  return (
    <section id={id} style={{ marginBottom: 40 }}>
      <h2 style={{ fontSize: 18, margin: "0 0 12px" }}>{title}</h2>
      {children}
    </section>
  );
}

export function ChoiceButton({
  selected,
  disabled,
  children,
  ...rest
}: { selected: boolean; disabled?: boolean; children: ReactNode } & Omit<ButtonHTMLAttributes<HTMLButtonElement>, "style">) {
  const style: CSSProperties = {
    padding: "7px 16px",
    borderRadius: "var(--radius-control)",
    border: `1px solid ${selected ? "var(--accent-your)" : "var(--border-control)"}`,
    background: selected ? "var(--accent-your-soft)" : "var(--surface-control)",
    color: disabled ? "var(--text-disabled)" : selected ? "var(--accent-your)" : "var(--text-primary)",
    cursor: disabled ? "default" : "pointer",
    fontSize: FONT.body,
  };
  return (
    <button type="button" aria-pressed={selected} disabled={disabled} style={style} {...rest}>
      {children}
    </button>
  );
}

export function Button({ small, children, ...rest }: { small?: boolean; children: ReactNode } & Omit<ButtonHTMLAttributes<HTMLButtonElement>, "style">) {
  const style: CSSProperties = {
    padding: small ? "5px 12px" : "9px 16px",
    fontSize: small ? FONT.sub : FONT.bodyLg,
    borderRadius: "var(--radius-control)",
    border: "1px solid var(--border-control)",
    background: "var(--surface-control)",
    color: rest.disabled ? "var(--text-disabled)" : "var(--text-primary)",
    cursor: rest.disabled ? "default" : "pointer",
  };
  return (
    <button type="button" style={style} {...rest}>
      {children}
    </button>
  );
}

export function TextInput(props: Omit<InputHTMLAttributes<HTMLInputElement>, "style"> & { style?: CSSProperties }) {
  const { style, ...rest } = props;
  return (
    <input
      type="text"
      {...rest}
      style={{
        background: "var(--surface-deep)",
        border: "1px solid var(--border-control)",
        borderRadius: "var(--radius-control)",
        color: "var(--text-primary)",
        padding: "8px 10px",
        fontSize: FONT.body,
        ...style,
      }}
    />
  );
}

export function KeyCap({ children }: { children: ReactNode }) {
  return (
    <kbd
      style={{
        fontSize: FONT.body,
        background: "var(--surface-control)",
        border: "1px solid var(--border-emphasis)",
        borderRadius: 6,
        padding: "4px 10px",
        fontFamily: "inherit",
      }}
    >
      {children}
    </kbd>
  );
}
