// The frame every data-curation page shares: back link, title, explanation, the loading and error
// lines, the save message, and the fetches that must tell a missing file from an empty one.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Link } from "react-router";
import { frameDataSource } from "../framedata/dataSource";
import { errorText } from "../bridge/errorText";
import { Icon, type IconName } from "../frame/icons";
import "./curation.css";

/** A file of the frame-data folder that the page cannot do without: a failure is an error. */
export async function fetchRequired(file: string): Promise<unknown> {
  const src = frameDataSource();
  const res = await src.fetch(`${src.base}/${file}`);
  if (!res.ok) throw new Error(`${file} を読み込めません`);
  try {
    return await res.json();
  } catch {
    // A development page server answers a missing file with its page shell, not JSON.
    throw new Error(`${file} を読み込めません（JSON ではありません）`);
  }
}

/** A file whose absence counts as empty (the ledgers, a character file). */
export async function fetchOptionalObject(file: string): Promise<Record<string, unknown>> {
  try {
    const v = await fetchRequired(file);
    return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export type Loaded<T> = { state: "loading" } | { state: "error"; error: string } | { state: "ready"; data: T };

/** Loads once when the page opens (a development run's second effect pass reuses the first load). */
export function useLoadOnce<T>(load: () => Promise<T>): Loaded<T> {
  const [value, setValue] = useState<Loaded<T>>({ state: "loading" });
  const started = useRef<Promise<T> | null>(null);
  useEffect(() => {
    let live = true;
    started.current ??= load();
    started.current.then(
      (data) => live && setValue({ state: "ready", data }),
      (e: unknown) => live && setValue({ state: "error", error: errorText(e) }),
    );
    return () => {
      live = false;
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- loads once per mount; the first promise is kept in a ref
  }, []);
  return value;
}

export function CurationPage({ title, icon, explain, testId, back = "← 戻る", children }: {
  title?: ReactNode;
  /** A pictograph before the title, from the icon set (no emoji font is assumed). */
  icon?: IconName;
  explain?: ReactNode;
  testId: string;
  back?: string;
  children?: ReactNode;
}) {
  useEffect(() => {
    const before = document.title;
    if (typeof title === "string" && title) document.title = title;
    return () => {
      document.title = before;
    };
  }, [title]);
  return (
    <main className="trvl-curation" data-testid={testId} lang="ja">
      <Link className="trvl-curation-back" to="/">
        {back}
      </Link>
      {title && (
        <h1 className="trvl-curation-title">
          {icon && <Icon name={icon} size={18} />}
          {icon && " "}
          {title}
        </h1>
      )}
      {explain && <div className="trvl-curation-explain">{explain}</div>}
      {children}
    </main>
  );
}

export function LoadLine({ loaded, text = "読み込み中…", hint }: { loaded: Loaded<unknown>; text?: string; hint?: string }) {
  if (loaded.state === "loading") return <p className="trvl-curation-status" data-testid="curation-loading">{text}</p>;
  if (loaded.state === "error")
    return (
      <p className="trvl-curation-status trvl-curation-error" data-testid="curation-error">
        読み込みエラー: {loaded.error}
        {hint}
      </p>
    );
  return null;
}

/** The message after a write: a line starting with ✓ is green, any other amber. */
export function SaveMessage({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p className={text.startsWith("✓") ? "trvl-curation-msg trvl-curation-ok" : "trvl-curation-msg trvl-curation-warn"} role="status" data-testid="curation-msg">
      {text}
    </p>
  );
}

export const OUTSIDE_SHELL_WARNING = "⚠ 保存はデスクトップアプリの開発実行（dev）でのみできます";

/** One line of text, the whole of it as the tooltip. */
export function OneLine({ text, className }: { text: string; className?: string }) {
  const first = text.split(/\r?\n/)[0] ?? "";
  return (
    <span className={`trvl-curation-oneline ${className ?? ""}`} title={text}>
      {first}
      {text.includes("\n") ? " …" : ""}
    </span>
  );
}

/** Wide enough for its whole placeholder: a full-width character takes about 1em, others about half. */
const placeholderWidth = (text: string) => [...text].reduce((w, ch) => w + (ch.charCodeAt(0) < 0x2000 ? 0.56 : 1), 2.5);

export function FilterText({ value, onChange, placeholder, testId }: { value: string; onChange: (v: string) => void; placeholder: string; testId?: string }) {
  return (
    <input
      className="trvl-curation-filter"
      style={{ width: `${placeholderWidth(placeholder).toFixed(1)}em` }}
      type="search"
      value={value}
      placeholder={placeholder}
      aria-label={placeholder}
      onChange={(e) => onChange(e.target.value)}
      data-testid={testId ?? "curation-filter"}
    />
  );
}

export function ToggleButton({ on, onClick, children, testId }: { on: boolean; onClick: () => void; children: ReactNode; testId?: string }) {
  return (
    <button type="button" className={on ? "trvl-curation-tab trvl-curation-tab-on" : "trvl-curation-tab"} aria-pressed={on} onClick={onClick} data-testid={testId}>
      {children}
    </button>
  );
}
