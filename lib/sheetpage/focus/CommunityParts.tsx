// The pieces every community list of the sheet page is made of: the people-icon button with its
// count, the floating list, a move or summary row with a checkbox and its count, a shared text with
// its author, count and adopt button, and the list of such texts whose counts move by one at once
// as the user adopts or un-adopts them.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import "./community.css";
import * as fd from "../../framedata/framedata";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import type { MoveRecord } from "../../framedata/types";
import { useEscape } from "../../frame/escapeStack";
import { countText, type Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { communityConfigured } from "./communityData";

/** A character's move list from the local frame data, as a lookup by id (empty until loaded). */
export function useCharMoves(slug: string): ReadonlyMap<string, MoveRecord> {
  const [moves, setMoves] = useState<readonly MoveRecord[]>(() => (slug ? fd.movesCached(slug) ?? [] : []));
  useEffect(() => {
    let live = true;
    if (!slug) return;
    void fd.loadMoves(slug).then((list) => live && setMoves(list), () => {});
    return () => {
      live = false;
    };
  }, [slug]);
  return useMemo(() => new Map(moves.map((m) => [m.id, m])), [moves]);
}

export interface CountState {
  /** null when the request failed (shown as "—"). */
  count: number | null;
  ready: boolean;
}

/** A count from the service; undefined while the service is not configured (the button is hidden). */
export function useCommunityCount(load: () => Promise<number | null>, deps: readonly unknown[]): CountState | undefined {
  const configured = communityConfigured();
  const [n, setN] = useState<CountState>({ count: null, ready: false });
  useEffect(() => {
    if (!configured) return;
    let live = true;
    void load().then((v) => live && setN({ count: v, ready: true }), () => live && setN({ count: null, ready: true }));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the caller's own keys say when to count again
  }, [configured, ...deps]);
  return configured ? n : undefined;
}

/** The community button: a people icon, the label (left out where space is short, then kept as the tip) and the count. */
export function CommunityButton({ label, count, onClick, testId, compact = false }: { label: string; count: number | null; onClick: () => void; testId: string; compact?: boolean }) {
  return (
    <button type="button" className={`cm-btn${compact ? " is-compact" : ""}`} data-testid={testId} onClick={onClick} title={compact ? label : undefined} aria-label={compact ? label : undefined}>
      <PeopleIcon />
      {compact ? null : label}
      <span className="cm-count" data-testid={`${testId}-count`}>
        {count == null ? "—" : count}
      </span>
    </button>
  );
}

function PeopleIcon() {
  return (
    <svg className="cm-btn-icon" width="13" height="13" viewBox="0 0 16 16" aria-hidden focusable="false">
      <circle cx="5.5" cy="5" r="2.5" fill="currentColor" />
      <circle cx="11.5" cy="5.5" r="2" fill="currentColor" opacity="0.7" />
      <path d="M1 13.5c0-2.5 2-4.2 4.5-4.2S10 11 10 13.5z" fill="currentColor" />
      <path d="M10.6 9.6c2.3-.3 4.4 1.2 4.4 3.9h-3.9c0-1.6-.2-2.8-.5-3.9z" fill="currentColor" opacity="0.7" />
    </svg>
  );
}

/** The floating list shell: title, close button, Escape; placed below its anchor, inside the window. */
export function CommunityPopover({
  title, onClose, children, testId, onKeyDown,
}: {
  title: string;
  onClose: () => void;
  children: ReactNode;
  testId: string;
  onKeyDown?: (e: ReactKeyboardEvent<HTMLDivElement>) => void;
}) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState<{ top: number; left: number } | null>(null);
  useEscape(true, () => {
    onClose();
    return true;
  }, 30);
  useLayoutEffect(() => {
    const el = box.current;
    const anchor = el?.parentElement?.closest(".cm-anchor") ?? null;
    if (!el) return;
    const place = () => {
      const a = (anchor?.querySelector(".cm-btn") ?? anchor)?.getBoundingClientRect();
      const w = el.offsetWidth;
      const h = el.offsetHeight;
      if (!a) return setAt({ top: 80, left: Math.max(8, (window.innerWidth - w) / 2) });
      const below = a.bottom + 6;
      const top = below + h <= window.innerHeight - 8 ? below : Math.max(8, a.top - 6 - h);
      setAt({ top, left: Math.min(Math.max(8, a.left), Math.max(8, window.innerWidth - w - 8)) });
    };
    place();
    window.addEventListener("resize", place);
    // The rows arrive after the list opens: placed again as it grows, it stays inside the window.
    const grows = typeof ResizeObserver === "function" ? new ResizeObserver(place) : null;
    grows?.observe(el);
    return () => {
      window.removeEventListener("resize", place);
      grows?.disconnect();
    };
  }, []);
  // The list takes the keyboard once it is placed (a hidden element cannot take focus).
  const placed = at !== null;
  useEffect(() => {
    if (placed) box.current?.focus({ preventScroll: true });
  }, [placed]);
  return (
    <div
      className="cm-pop"
      role="dialog"
      aria-label={title}
      data-testid={testId}
      ref={box}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      style={at ? { top: at.top, left: at.left } : { visibility: "hidden", top: 0, left: 0 }}
    >
      <header className="cm-pop-head">
        <h3 className="cm-pop-title">{title}</h3>
        <button type="button" className="cm-close" data-testid={`${testId}-close`} title={t("qc.closeEsc")} aria-label={t("qc.close")} onClick={onClose}>
          ✕
        </button>
      </header>
      <div className="cm-pop-body">{children}</div>
    </div>
  );
}

export function adoptedByText(lang: Lang, n: number, mine: boolean): string {
  return mine ? countText(n, "adopt.byWithYou", "adopt.byWithYouOne", lang) : countText(n, "adopt.by", "adopt.byOne", lang);
}


/** A move's shown name and command glyphs. */
export function CommunityMoveName({ name, cmd }: { name: string; cmd?: string }) {
  return (
    <span className="cm-row-move">
      <span className="cm-row-name">{name}</span>
      {cmd ? <CommandGlyphs cmd={cmd} size={12} /> : null}
    </span>
  );
}

export interface CheckRowProps {
  ids: { row: string; check: string; by?: string };
  checked: boolean;
  onToggle: () => void;
  /** The row's card label, above its content. */
  label?: string;
  children: ReactNode;
  by: ReactNode;
  disabled?: boolean;
  /** Shown greyed out (a move missing from the local frame data). */
  dim?: boolean;
  tip?: string;
  /** The row the keyboard is on. */
  at?: boolean;
  move?: string;
}

export function CommunityCheckRow({ ids, checked, onToggle, label, children, by, disabled, dim, tip, at, move }: CheckRowProps) {
  return (
    <li className={`cm-row${dim ? " is-disabled" : ""}${at ? " is-at" : ""}`} data-testid={ids.row} data-move={move}>
      <label className="cm-check" title={tip}>
        <input type="checkbox" checked={checked} disabled={disabled} onChange={onToggle} data-testid={ids.check} />
        <span className="cm-row-main">
          {label ? <span className="cm-row-label">{label}</span> : null}
          {children}
        </span>
        <span className="cm-by" data-testid={ids.by}>
          {by}
        </span>
      </label>
    </li>
  );
}

/** A titled second list inside a community list (the card summaries below the moves). */
export function CommunitySubList({ title, children }: { title: string; children: ReactNode }) {
  return (
    <>
      <h4 className="cm-sub">{title}</h4>
      <ul className="cm-rows">{children}</ul>
    </>
  );
}

export interface AdoptRowProps {
  ids: { row: string; adopt: string; by?: string };
  body: ReactNode;
  author?: string | null;
  count: number;
  on: boolean;
  onToggle: () => void;
  tip?: string;
  disabled?: boolean;
}

export function CommunityAdoptRow({ ids, body, author, count, on, onToggle, tip, disabled }: AdoptRowProps) {
  const t = useT();
  const lang = useLang();
  return (
    <li className="cm-row cm-note-row" data-testid={ids.row}>
      <div className="cm-row-main">
        {body}
        <span className="cm-meta">
          {author ? <span className="cm-author">{author}</span> : null}
          <span className="cm-by" data-testid={ids.by}>
            {adoptedByText(lang, count, on)}
          </span>
        </span>
      </div>
      <button type="button" className={`cm-adopt${on ? " is-on" : ""}`} aria-pressed={on} title={tip} disabled={disabled} data-testid={ids.adopt} onClick={onToggle}>
        {t(on ? "notes.removeAdopted" : "matchup.adopt")}
      </button>
    </li>
  );
}

export interface SharedText {
  id: string;
  author?: string | null;
  adoptCount: number;
}

interface AdoptListProps<T extends SharedText> {
  title: string;
  testId: string;
  onClose: () => void;
  /** The texts; null answered by the service means the list could not be loaded. */
  load: () => Promise<T[] | null>;
  loadKey: string;
  emptyText: string;
  failedText?: string;
  ids: AdoptRowProps["ids"];
  body: (item: T) => ReactNode;
  isOn: (item: T) => boolean;
  tip?: (on: boolean) => string;
  unavailable?: (item: T) => boolean;
  /** Adopts or un-adopts; answers how the item's count moved. */
  toggle: (item: T, on: boolean) => Promise<number> | number;
}

/** A community list of shared texts, each adopted or un-adopted with its button (one change at a time). */
export function CommunityAdoptList<T extends SharedText>(props: AdoptListProps<T>) {
  const { title, testId, onClose, load, loadKey, emptyText, failedText, ids, body, isOn, tip, unavailable, toggle } = props;
  const [items, setItems] = useState<T[] | null | "failed">(null);
  const [delta, setDelta] = useState<Record<string, number>>({});
  const [busy, setBusy] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void load().then(
      (list) => live && setItems(list ?? (failedText ? "failed" : [])),
      () => live && setItems(failedText ? "failed" : []),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `loadKey` stands for what the loader reads
  }, [loadKey]);
  const run = async (item: T) => {
    if (busy) return;
    setBusy(item.id);
    try {
      const by = await toggle(item, isOn(item));
      if (by) setDelta((d) => ({ ...d, [item.id]: (d[item.id] ?? 0) + by }));
    } finally {
      setBusy(null);
    }
  };
  return (
    <CommunityPopover title={title} onClose={onClose} testId={testId}>
      {items === null ? <p className="cm-note">…</p> : null}
      {items === "failed" ? <p className="cm-note">{failedText}</p> : null}
      {Array.isArray(items) && items.length === 0 ? <p className="cm-note">{emptyText}</p> : null}
      <ul className="cm-rows">
        {(Array.isArray(items) ? items : []).map((item) => {
          const on = isOn(item);
          return (
            <CommunityAdoptRow
              key={item.id}
              ids={ids}
              body={body(item)}
              author={item.author}
              count={Math.max(0, item.adoptCount + (delta[item.id] ?? 0))}
              on={on}
              tip={tip?.(on)}
              disabled={busy === item.id || !!unavailable?.(item)}
              onToggle={() => void run(item)}
            />
          );
        })}
      </ul>
    </CommunityPopover>
  );
}
