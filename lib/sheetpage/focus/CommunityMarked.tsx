// The community lists of the quick check and of My Focus's character column: moves and card
// summaries other players pinned or focused, each with a checkbox that takes it into the sheet or
// clears the flag again, and the counts moving by one at once.

import { useEffect, useRef, useState } from "react";
import { markAdopted } from "../../community/dataLayer";
import { communityEnv } from "../../community/env";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import { showToast } from "../../frame/toast";
import { RefTextView } from "../../moveref/pages/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { displayCardLabel } from "../../sheets/labels";
import type { LineMove } from "../../sheets/operations";
import { onStoredSheet } from "../../sheets/sheetStore";
import { trackEvent, trackValue } from "../../telemetry/analytics";
import { makeId } from "../../store/localStore";
import { listSheets, type Sheet } from "../../store/sheets";
import { fill } from "../../texts/texts";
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
import { adoptCommunitySummary, type AdoptFlag, type AdoptResult } from "../../sheets/communityCopies";
import { adoptCommunityMove, hasCommunityMove, hasCommunitySummary, removeCommunityMove, removeCommunitySummary } from "./focusRules";
import { adoptedByText, CommunityButton, CommunityCheckRow, CommunityMoveName, CommunityPopover, CommunitySubList, useCharMoves, useCommunityCount } from "./CommunityParts";

const SHOWN_ROWS = 15;
const flagOf = (kind: MarkKind): AdoptFlag => (kind === "qc" ? "pinned" : "focused");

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
      trackValue("qc_changed", { source });
      if (source === "community") trackValue("community_qc_adopted");
    } else {
      trackValue("community_focus_adopted");
    }
  }
  return result;
}

interface RowState {
  checked: boolean;
  delta: number;
}

/**
 * The community list of the quick check or of My Focus's character column. Without a sheet yet
 * (a focus character never opened), `makeSheet` creates it on the first adoption.
 */
export function CommunityMarkedList({
  sheet, slug, kind, onClose, makeSheet,
}: {
  sheet: Sheet | null;
  slug: string;
  kind: MarkKind;
  onClose: () => void;
  makeSheet?: () => Promise<string>;
}) {
  const t = useT();
  const lang = useLang();
  const moves = useCharMoves(slug);
  const [rows, setRows] = useState<CommunityMoveRow[] | null>(null);
  const [sums, setSums] = useState<CommunitySummaryRow[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [local, setLocal] = useState<Record<string, RowState>>({});
  const making = useRef<Promise<string> | null>(null);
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

  /** The sheet to adopt into, created once when there is none. */
  const targetSheet = async (): Promise<string | null> => {
    if (sheet) return sheet.id;
    if (!makeSheet) return null;
    making.current ??= makeSheet();
    return making.current.catch(() => {
      making.current = null;
      return null;
    });
  };
  const flip = (key: string, was: boolean) =>
    setLocal((l) => ({ ...l, [key]: { checked: !was, delta: (l[key]?.delta ?? 0) + (was ? -1 : 1) } }));

  const keyOf = (r: CommunityMoveRow) => `${r.cardLabel}\u0000${r.wavuId}`;
  const toggleMove = async (r: CommunityMoveRow) => {
    const key = keyOf(r);
    const was = local[key]?.checked ?? hasCommunityMove(sheet, r.cardLabel, r.wavuId, flag);
    const move = moves.get(r.wavuId);
    if (was) {
      if (!sheet) return;
      onStoredSheet(sheet.id, (s) => removeCommunityMove(s, r.cardLabel, r.wavuId, flag));
      showToast(fill(t(REMOVED[kind]), { card: displayCardLabel(r.cardLabel, lang), move: moveLineText(r.wavuId, lang) }));
    } else {
      if (!move) return;
      const id = await targetSheet();
      if (!id) return;
      const line: LineMove = { text: moveLineText(r.wavuId, lang), moveRef: r.wavuId };
      if (move.cmd) line.cmd = move.cmd;
      adoptMarkedMove(id, kind, r.cardLabel, line, t, lang);
    }
    flip(key, was);
  };
  const toggleSummary = async (r: CommunitySummaryRow) => {
    const key = "sum:" + r.id;
    const was = local[key]?.checked ?? hasCommunitySummary(sheet, r.id, flag);
    if (was) {
      if (!sheet) return;
      onStoredSheet(sheet.id, (s) => removeCommunitySummary(s, r.id, flag));
      showToast(fill(t(REMOVED[kind]), { card: displayCardLabel(r.cardLabel, lang), move: r.text.slice(0, 24) }));
    } else {
      const id = await targetSheet();
      if (!id) return;
      const had = listSheets().some((s) => (s.cards ?? []).some((c) => (c.summaryItems ?? []).some((i) => i.srcId === r.id)));
      let result: AdoptResult | null = null;
      onStoredSheet(id, (s) => {
        const out = adoptCommunitySummary(s, r.cardLabel, { id: r.id, text: r.text, refs: r.refs as MoveRef[], author: r.author }, flag, makeId("sum"));
        result = out.result;
        return out.sheet ? { sheet: { ...out.sheet, touched: true }, result: out.result } : out;
      });
      if (result && result !== "on") {
        if (!had) void markAdopted(r.id, "cardsummary");
        showToast(fill(t(TOASTS[kind][result as Exclude<AdoptResult, "on">]), { card: displayCardLabel(r.cardLabel, lang), move: r.text.slice(0, 24) }));
        if (kind === "qc") trackValue("qc_changed", { source: "community" });
      }
    }
    flip(key, was);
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
          const n = Math.max(0, r.count + (local[key]?.delta ?? 0));
          return (
            <CommunityCheckRow
              key={key}
              ids={{ row: "community-row", check: "community-check", by: "community-by" }}
              move={r.wavuId}
              checked={checked}
              disabled={missing}
              dim={missing}
              tip={missing ? t("qc.notInLocalData") : undefined}
              label={displayCardLabel(r.cardLabel, lang)}
              by={missing ? t("qc.notInLocalData") : adoptedByText(lang, n, checked)}
              onToggle={() => void toggleMove(r)}
            >
              <CommunityMoveName name={moveLineText(r.wavuId, lang)} cmd={move?.cmd} />
            </CommunityCheckRow>
          );
        })}
      </ul>
      {sums && sums.length ? (
        <CommunitySubList title={t("ccs.title")}>
          {sums.map((r) => {
            const key = "sum:" + r.id;
            const checked = local[key]?.checked ?? hasCommunitySummary(sheet, r.id, flag);
            const n = Math.max(0, r.adoptCount + (local[key]?.delta ?? 0));
            return (
              <CommunityCheckRow
                key={r.id}
                ids={{ row: "community-summary-row", check: "community-summary-check" }}
                checked={checked}
                label={displayCardLabel(r.cardLabel, lang)}
                by={adoptedByText(lang, n, checked)}
                onToggle={() => void toggleSummary(r)}
              >
                <span className="cm-row-text">
                  <RefTextView value={{ text: r.text, refs: r.refs as MoveRef[] }} />
                </span>
              </CommunityCheckRow>
            );
          })}
        </CommunitySubList>
      ) : null}
    </CommunityPopover>
  );
}

/** The community button and list of the quick check or of a focus character's sheet. */
export function CommunityMarkedButton({
  sheet, slug, kind, label, makeSheet,
}: {
  sheet: Sheet | null;
  slug: string;
  kind: MarkKind;
  label: string;
  makeSheet?: () => Promise<string>;
}) {
  const [open, setOpen] = useState(false);
  const count = useCommunityCount(() => communityMarkedCount(slug, kind), [slug, kind, communityEnv().lang()]);
  if (count === undefined || !slug) return null;
  return (
    <span className="cm-anchor">
      <CommunityButton label={label} count={count.count} onClick={() => setOpen(!open)} testId={`community-${kind}-open`} />
      {open ? <CommunityMarkedList sheet={sheet} slug={slug} kind={kind} makeSheet={makeSheet} onClose={() => setOpen(false)} /> : null}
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
