// The community lists of the quick check and of My Focus's character column: moves and card
// summaries other players pinned or focused, each with a checkbox that takes it into the sheet or
// clears the flag again, and the counts moving by one at once.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import "./community.css";
import { markAdopted } from "../../community/dataLayer";
import { communityEnv } from "../../community/env";
import * as fd from "../../framedata/framedata";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import type { MoveRecord } from "../../framedata/types";
import { useEscape } from "../../frame/escapeStack";
import { showToast } from "../../frame/toast";
import { RefTextView } from "../../moveref/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { displayCardLabel } from "../../sheets/labels";
import type { LineMove } from "../../sheets/operations";
import { onStoredSheet } from "../../sheets/sheetStore";
import { trackEvent } from "../../standins/servicesStandin";
import { makeId } from "../../store/localStore";
import { listSheets, type Sheet } from "../../store/sheets";
import { countText, fill, type Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { moveLineText } from "../moveText";
import {
  cachedTopPinned,
  communityConfigured,
  oncePerSession,
  readSuggest,
  refreshTopPinned,
  suggestionsShown,
  suggestKeys,
  writeSuggest,
  type TopPinned,
  communityMarkedCount,
  communityMarkedMoves,
  communityMarkedSummaries,
  type CommunityMoveRow,
  type CommunitySummaryRow,
  type MarkKind,
} from "./communityData";
import {
  adoptCommunityMove,
  adoptCommunitySummary,
  hasCommunityMove,
  hasCommunitySummary,
  removeCommunityMove,
  removeCommunitySummary,
  type AdoptFlag,
  type AdoptResult,
} from "./focusRules";

const SHOWN_ROWS = 15;
const flagOf = (kind: MarkKind): AdoptFlag => (kind === "qc" ? "pinned" : "focused");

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
    // eslint-disable-next-line react-hooks/exhaustive-deps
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
export function CommunityPopover({ title, onClose, children, testId }: { title: string; onClose: () => void; children: ReactNode; testId: string }) {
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
    el.focus({ preventScroll: true });
    window.addEventListener("resize", place);
    return () => window.removeEventListener("resize", place);
  }, []);
  return (
    <div
      className="cm-pop"
      role="dialog"
      aria-label={title}
      data-testid={testId}
      ref={box}
      tabIndex={-1}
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

const TOASTS: Record<MarkKind, Record<Exclude<AdoptResult, "on">, string>> = {
  qc: { flag: "sheet.toastQcAdded", line: "sheet.toastAddedAndQc", card: "sheet.toastCreatedAndQc" },
  focus: { flag: "sheet.toastFocusAdded", line: "sheet.toastFocusAdded", card: "sheet.toastFocusAdded" },
};
const REMOVED: Record<MarkKind, string> = { qc: "sheet.toastQcRemoved", focus: "sheet.toastFocusRemoved" };

/** Takes a community move into the stored sheet with the flag of the list, toasting what happened. */
export function adoptMarkedMove(
  sheetId: string,
  kind: MarkKind,
  label: string,
  move: LineMove,
  t: (k: string) => string,
  lang: ReturnType<typeof useLang>,
  source: "community" | "suggest" = "community",
): AdoptResult | null {
  let result: AdoptResult | null = null;
  onStoredSheet(sheetId, (s) => {
    const out = adoptCommunityMove(s, label, move, flagOf(kind));
    result = out.result;
    return out.sheet ? { sheet: { ...out.sheet, touched: true }, result: out.result } : out;
  });
  if (result && result !== "on") {
    showToast(fill(t(TOASTS[kind][result]), { card: displayCardLabel(label, lang), move: move.text }));
    if (kind === "qc") {
      trackEvent("qc_changed", { source });
      if (source === "community") trackEvent("community_qc_adopted");
    } else {
      trackEvent("community_focus_adopted");
    }
  }
  return result;
}

interface RowState {
  checked: boolean;
  delta: number;
}

export function CommunityMarkedList({ sheet, slug, kind, onClose }: { sheet: Sheet; slug: string; kind: MarkKind; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const moves = useCharMoves(slug);
  const [rows, setRows] = useState<CommunityMoveRow[] | null>(null);
  const [sums, setSums] = useState<CommunitySummaryRow[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [local, setLocal] = useState<Record<string, RowState>>({});
  const flag = flagOf(kind);

  useEffect(() => {
    let live = true;
    void Promise.all([communityMarkedMoves(slug, kind, 40), communityMarkedSummaries(slug, kind)]).then(([m, s]) => {
      if (!live) return;
      setFailed(m === null);
      setRows((m ?? []).slice(0, SHOWN_ROWS));
      setSums(s ?? []);
    });
    return () => {
      live = false;
    };
  }, [slug, kind]);

  const keyOf = (r: CommunityMoveRow) => `${r.cardLabel}\u0000${r.wavuId}`;
  const toggleMove = (r: CommunityMoveRow) => {
    const key = keyOf(r);
    const was = local[key]?.checked ?? hasCommunityMove(sheet, r.cardLabel, r.wavuId, flag);
    const move = moves.get(r.wavuId);
    if (was) {
      onStoredSheet(sheet.id, (s) => removeCommunityMove(s, r.cardLabel, r.wavuId, flag));
      showToast(fill(t(REMOVED[kind]), { card: displayCardLabel(r.cardLabel, lang), move: moveLineText(r.wavuId, lang) }));
    } else {
      if (!move) return;
      const line: LineMove = { text: moveLineText(r.wavuId, lang), moveRef: r.wavuId };
      if (move.cmd) line.cmd = move.cmd;
      adoptMarkedMove(sheet.id, kind, r.cardLabel, line, t, lang);
    }
    const delta = (local[key]?.delta ?? 0) + (was ? -1 : 1);
    setLocal({ ...local, [key]: { checked: !was, delta } });
  };
  const toggleSummary = (r: CommunitySummaryRow) => {
    const key = "sum:" + r.id;
    const was = local[key]?.checked ?? hasCommunitySummary(sheet, r.id, flag);
    if (was) {
      onStoredSheet(sheet.id, (s) => removeCommunitySummary(s, r.id, flag));
      showToast(fill(t(REMOVED[kind]), { card: displayCardLabel(r.cardLabel, lang), move: r.text.slice(0, 24) }));
    } else {
      const had = listSheets().some((s) => (s.cards ?? []).some((c) => (c.summaryItems ?? []).some((i) => i.srcId === r.id)));
      let result: AdoptResult | null = null;
      onStoredSheet(sheet.id, (s) => {
        const out = adoptCommunitySummary(s, r.cardLabel, { id: r.id, text: r.text, refs: r.refs as MoveRef[], author: r.author }, flag, makeId("sum"));
        result = out.result;
        return out.sheet ? { sheet: { ...out.sheet, touched: true }, result: out.result } : out;
      });
      if (result && result !== "on") {
        if (!had) void markAdopted(r.id, "cardsummary");
        showToast(fill(t(TOASTS[kind][result as Exclude<AdoptResult, "on">]), { card: displayCardLabel(r.cardLabel, lang), move: r.text.slice(0, 24) }));
        if (kind === "qc") trackEvent("qc_changed", { source: "community" });
      }
    }
    const delta = (local[key]?.delta ?? 0) + (was ? -1 : 1);
    setLocal({ ...local, [key]: { checked: !was, delta } });
  };

  const title = kind === "qc" ? fill(t("qc.communityTitleCount"), { n: String(rows?.length ?? 0), s: rows?.length === 1 ? "" : "s" }) : t("focus.communityTitle");
  return (
    <CommunityPopover title={title} onClose={onClose} testId={`community-${kind}`}>
      {rows === null ? <p className="cm-note">…</p> : null}
      {failed ? <p className="cm-note" data-testid="community-failed">{t(kind === "qc" ? "qc.emptyChar" : "focus.communityLoadFailed")}</p> : null}
      {rows && !failed && rows.length === 0 && (sums ?? []).length === 0 ? <p className="cm-note">{t(kind === "qc" ? "qc.emptyChar" : "focus.communityCharEmpty")}</p> : null}
      {rows && rows.length ? <p className="cm-hint">{t(kind === "qc" ? "qc.checkHint" : "focus.communityCheckHint")}</p> : null}
      <ul className="cm-rows">
        {(rows ?? []).map((r) => {
          const key = keyOf(r);
          const checked = local[key]?.checked ?? hasCommunityMove(sheet, r.cardLabel, r.wavuId, flag);
          const move = moves.get(r.wavuId);
          const missing = !move && !checked;
          const mine = checked;
          const n = Math.max(0, r.count + (local[key]?.delta ?? 0));
          return (
            <li key={key} className={`cm-row${missing ? " is-disabled" : ""}`} data-testid="community-row" data-move={r.wavuId}>
              <label className="cm-check" title={missing ? t("qc.notInLocalData") : undefined}>
                <input type="checkbox" checked={checked} disabled={missing} onChange={() => toggleMove(r)} data-testid="community-check" />
                <span className="cm-row-main">
                  <span className="cm-row-label">{displayCardLabel(r.cardLabel, lang)}</span>
                  <span className="cm-row-move">
                    <span className="cm-row-name">{moveLineText(r.wavuId, lang)}</span>
                    {move?.cmd ? <CommandGlyphs cmd={move.cmd} size={12} /> : null}
                  </span>
                </span>
                <span className="cm-by" data-testid="community-by">
                  {missing ? t("qc.notInLocalData") : adoptedByText(lang, n, mine)}
                </span>
              </label>
            </li>
          );
        })}
      </ul>
      {sums && sums.length ? (
        <>
          <h4 className="cm-sub">{t("ccs.title")}</h4>
          <ul className="cm-rows">
            {sums.map((r) => {
              const key = "sum:" + r.id;
              const checked = local[key]?.checked ?? hasCommunitySummary(sheet, r.id, flag);
              const n = Math.max(0, r.adoptCount + (local[key]?.delta ?? 0));
              return (
                <li key={r.id} className="cm-row" data-testid="community-summary-row">
                  <label className="cm-check">
                    <input type="checkbox" checked={checked} onChange={() => toggleSummary(r)} data-testid="community-summary-check" />
                    <span className="cm-row-main">
                      <span className="cm-row-label">{displayCardLabel(r.cardLabel, lang)}</span>
                      <span className="cm-row-text">
                        <RefTextView value={{ text: r.text, refs: r.refs as MoveRef[] }} />
                      </span>
                    </span>
                    <span className="cm-by">{adoptedByText(lang, n, checked)}</span>
                  </label>
                </li>
              );
            })}
          </ul>
        </>
      ) : null}
    </CommunityPopover>
  );
}

/** The community button and list of the quick check or of a focus character's sheet. */
export function CommunityMarkedButton({ sheet, slug, kind, label }: { sheet: Sheet; slug: string; kind: MarkKind; label: string }) {
  const [open, setOpen] = useState(false);
  const count = useCommunityCount(() => communityMarkedCount(slug, kind), [slug, kind, communityEnv().lang()]);
  if (count === undefined || !slug) return null;
  return (
    <span className="cm-anchor">
      <CommunityButton label={label} count={count.count} onClick={() => setOpen(!open)} testId={`community-${kind}-open`} />
      {open ? <CommunityMarkedList sheet={sheet} slug={slug} kind={kind} onClose={() => setOpen(false)} /> : null}
    </span>
  );
}

/** The community's most pinned moves under the quick check, until the user has dealt with them. */
export function QcSuggestions({ sheet, slug, bandEmpty }: { sheet: Sheet; slug: string; bandEmpty: boolean }) {
  const t = useT();
  const lang = useLang();
  const moves = useCharMoves(slug);
  const [top, setTop] = useState<TopPinned[]>(() => cachedTopPinned(slug));
  const [, bump] = useState(0);
  const configured = communityConfigured();
  useEffect(() => {
    if (!configured || !slug) return;
    let live = true;
    setTop(cachedTopPinned(slug));
    void refreshTopPinned(slug).then((list) => live && list && setTop(list));
    return () => {
      live = false;
    };
  }, [configured, slug]);
  const states = readSuggest();
  const shown = configured && !!slug && suggestionsShown(states[suggestKeys.qc(slug)], bandEmpty);
  const visible = shown
    ? top.filter((x) => states[suggestKeys.qcItem(slug, x.cardLabel, x.wavuId)] !== "done" && !hasCommunityMove(sheet, x.cardLabel, x.wavuId, "pinned"))
    : [];
  const any = visible.length > 0;
  useEffect(() => {
    if (!any) return;
    writeSuggest(suggestKeys.qc(slug), "open");
    if (oncePerSession("qc_suggest_view:" + slug)) trackEvent("qc_suggest_view");
  }, [any, slug]);
  if (!any) return null;
  const dismiss = (x: TopPinned) => {
    writeSuggest(suggestKeys.qcItem(slug, x.cardLabel, x.wavuId), "done");
    if (visible.length === 1) writeSuggest(suggestKeys.qc(slug), "done");
    trackEvent("qc_suggest_dismissed");
    bump((n) => n + 1);
  };
  return (
    <ul className="cm-suggest" data-testid="qc-suggestions">
      {visible.map((x) => {
        const move = moves.get(x.wavuId);
        return (
          <li key={x.cardLabel + "\u0000" + x.wavuId} className="cm-suggest-item" data-testid="qc-suggestion">
            <button
              type="button"
              className="cm-suggest-body"
              disabled={!move}
              title={move ? undefined : t("qc.notInLocalData")}
              onClick={() => {
                if (!move) return;
                const line: LineMove = { text: moveLineText(x.wavuId, lang), moveRef: x.wavuId };
                if (move.cmd) line.cmd = move.cmd;
                adoptMarkedMove(sheet.id, "qc", x.cardLabel, line, t, lang, "suggest");
              }}
            >
              <span className="cm-plus" aria-hidden>
                ＋
              </span>
              <span className="cm-row-label">{displayCardLabel(x.cardLabel, lang)}</span>
              <span className="cm-row-name">{moveLineText(x.wavuId, lang)}</span>
              {move?.cmd ? <CommandGlyphs cmd={move.cmd} size={12} /> : null}
            </button>
            <button type="button" className="cm-x" title={t("qc.suggestHideTip")} aria-label={t("qc.suggestHideTip")} data-testid="qc-suggestion-hide" onClick={() => dismiss(x)}>
              ✕
            </button>
          </li>
        );
      })}
    </ul>
  );
}
