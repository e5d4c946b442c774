// What other players put on cards of the same label, opened from a plan card: their moves, each
// ticked when it is on this card (toggling adds or removes the line at once), and their card
// summaries, which can be copied into this card. Nothing shows while the service is not configured.

import { useEffect, useState } from "react";
import { sharedCardLabel } from "../../community/contribution";
import { markAdopted } from "../../community/dataLayer";
import { communityEnv } from "../../community/env";
import { unadoptKeyPoint } from "../../community/keyPoints";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import { showToast } from "../../frame/toast";
import { RefTextView } from "../../moveref/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { displayCardLabel } from "../../sheets/labels";
import { linesOf, summaryItemsOf } from "../../sheets/operations";
import { onStoredSheet } from "../../sheets/sheetStore";
import { makeId } from "../../store/localStore";
import { listSheets, type Card } from "../../store/sheets";
import { fill } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { adoptedByText, CommunityButton, CommunityPopover, useCharMoves, useCommunityCount } from "../focus/CommunityMarked";
import {
  communityCardMoves,
  communityCardSummaries,
  communityConfigured,
  communityLabelCounts,
  forgetLabelCounts,
  type CommunitySummaryRow,
} from "../focus/communityData";
import { adoptCommunitySummary } from "../focus/focusRules";
import { useCharacterSlug } from "../focus/slots";
import type { CardOps } from "../grid/cardOps";
import { useSheetPage } from "../sheetPageApi";
import { moveLineText } from "../moveText";

/** The card's community button (plan cards with a label); the list opens below it. */
export function CardCommunity({ card, ops }: { card: Card; ops: CardOps }) {
  const t = useT();
  const api = useSheetPage();
  const sheet = [api?.yourSheet, api?.oppSheet].find((s) => s?.id === card.sheetId) ?? null;
  const slug = useCharacterSlug(sheet);
  const label = sharedCardLabel(String(card.label ?? ""));
  const [open, setOpen] = useState(false);
  const count = useCommunityCount(
    () => communityLabelCounts(slug).then((c) => (c ? (c.moves.get(label) ?? 0) + (c.summaries.get(label) ?? 0) : null)),
    [slug, label, communityEnv().lang()],
  );
  // Cards whose label nobody shared stay as they are: no button while loading, none for zero.
  if (!communityConfigured() || !slug || !label || !count?.ready || count.count === 0) return null;
  return (
    <span className="cm-anchor cm-card">
      <CommunityButton label={t("card.recCommunity")} count={count.count} onClick={() => setOpen(!open)} testId="card-community-open" compact />
      {open ? (
        <CardCommunityList
          card={card}
          ops={ops}
          slug={slug}
          label={label}
          onClose={() => {
            setOpen(false);
            forgetLabelCounts();
          }}
        />
      ) : null}
    </span>
  );
}

function CardCommunityList({ card, ops, slug, label, onClose }: { card: Card; ops: CardOps; slug: string; label: string; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const moves = useCharMoves(slug);
  const [rows, setRows] = useState<Array<{ wavuId: string; count: number }> | null>(null);
  const [sums, setSums] = useState<CommunitySummaryRow[] | null>(null);
  const [delta, setDelta] = useState<Record<string, number>>({});
  useEffect(() => {
    let live = true;
    void Promise.all([communityCardMoves(slug, label, 20), communityCardSummaries(slug, label)]).then(([m, s]) => {
      if (!live) return;
      setRows(m ?? []);
      // A refresh keeps the order already shown and drops rows that went away.
      setSums((prev) => {
        const next = s ?? [];
        if (!prev) return next;
        const byId = new Map(next.map((r) => [r.id, r]));
        const kept = prev.map((r) => byId.get(r.id)).filter((r): r is CommunitySummaryRow => !!r);
        return [...kept, ...next.filter((r) => !prev.some((p) => p.id === r.id))];
      });
    });
    return () => {
      live = false;
    };
  }, [slug, label]);

  const lines = linesOf(card);
  const lineOf = (wavuId: string) => lines.find((l) => l.moveRef === wavuId);
  const bump = (key: string, by: number) => setDelta((d) => ({ ...d, [key]: (d[key] ?? 0) + by }));

  const toggleMove = (wavuId: string) => {
    const line = lineOf(wavuId);
    if (line) {
      if (line.pinned || line.focused) return;
      ops.deleteLine(card.id, line.id);
      bump(wavuId, -1);
      return;
    }
    const move = moves.get(wavuId);
    if (!move) return;
    const r = ops.addMoveLine(card.id, { moveRef: wavuId, text: moveLineText(wavuId, lang), ...(move.cmd ? { cmd: move.cmd } : {}) });
    if (r && r !== "dup") bump(wavuId, 1);
  };

  const copies = new Set(summaryItemsOf(card).map((i) => i.srcId).filter((x): x is string => typeof x === "string"));
  for (const a of card.adoptedSummaries ?? []) if (a && typeof a.id === "string") copies.add(a.id);
  const toggleSummary = async (row: CommunitySummaryRow) => {
    if (copies.has(row.id)) {
      const r = await unadoptKeyPoint(row.id);
      if (r === "blocked") showToast(t("ccs.unadoptMarked"));
      else if (r === "done") {
        bump("sum:" + row.id, -1);
        showToast(t("sheet.unadoptedMatchup"));
      }
      return;
    }
    const had = listSheets().some((s) => (s.cards ?? []).some((c) => summaryItemsOf(c).some((i) => i.srcId === row.id)));
    let added = false;
    onStoredSheet(card.sheetId ?? "", (s) => {
      const out = adoptCommunitySummary(s, label, { id: row.id, text: row.text, refs: row.refs as MoveRef[], author: row.author }, null, makeId("sum"), card.id);
      added = !!out.sheet;
      return out.sheet ? { sheet: { ...out.sheet, touched: true }, result: out.result } : out;
    });
    if (!added) return;
    if (!had) void markAdopted(row.id, "cardsummary");
    bump("sum:" + row.id, 1);
    showToast(fill(t("ccs.adoptedToast"), { label: displayCardLabel(label, lang) }));
  };

  return (
    <CommunityPopover title={t("card.recCommunity")} onClose={onClose} testId="card-community">
      {rows === null ? <p className="cm-note">…</p> : rows.length === 0 ? <p className="cm-note">{t("card.recCommunityEmpty")}</p> : <p className="cm-hint">{t("card.uncheckRemoves")}</p>}
      <ul className="cm-rows">
        {(rows ?? []).map((r) => {
          const line = lineOf(r.wavuId);
          const move = moves.get(r.wavuId);
          const locked = !!line && (!!line.pinned || !!line.focused);
          const missing = !move && !line;
          return (
            <li key={r.wavuId} className={`cm-row${missing ? " is-disabled" : ""}`} data-testid="card-community-row" data-move={r.wavuId}>
              <label className="cm-check" title={missing ? t("qc.notInLocalData") : undefined}>
                <input type="checkbox" checked={!!line} disabled={missing || locked} onChange={() => toggleMove(r.wavuId)} data-testid="card-community-check" />
                <span className="cm-row-main">
                  <span className="cm-row-move">
                    <span className="cm-row-name">{moveLineText(r.wavuId, lang)}</span>
                    {move?.cmd ? <CommandGlyphs cmd={move.cmd} size={12} /> : null}
                  </span>
                </span>
                <span className="cm-by" data-testid="card-community-count">
                  {Math.max(0, r.count + (delta[r.wavuId] ?? 0))}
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
              const on = copies.has(r.id);
              return (
                <li key={r.id} className="cm-row cm-note-row" data-testid="card-community-summary">
                  <div className="cm-row-main">
                    <RefTextView value={{ text: r.text, refs: r.refs as MoveRef[] }} />
                    <span className="cm-meta">
                      {r.author ? <span className="cm-author">{r.author}</span> : null}
                      <span className="cm-by">{adoptedByText(lang, Math.max(0, r.adoptCount + (delta["sum:" + r.id] ?? 0)), on)}</span>
                    </span>
                  </div>
                  <button
                    type="button"
                    className={`cm-adopt${on ? " is-on" : ""}`}
                    aria-pressed={on}
                    title={t(on ? "ccs.unadoptTip" : "ccs.adoptTip")}
                    data-testid="card-community-summary-adopt"
                    onClick={() => void toggleSummary(r)}
                  >
                    {t(on ? "notes.removeAdopted" : "matchup.adopt")}
                  </button>
                </li>
              );
            })}
          </ul>
        </>
      ) : null}
    </CommunityPopover>
  );
}
