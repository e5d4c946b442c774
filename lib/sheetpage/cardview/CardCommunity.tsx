// What other players put on cards of the same label, opened from a plan card's button or when a
// title without a move filter is chosen for a card without lines: their moves, each ticked when it
// is on this card (toggling adds or removes the line at once; ↑/↓, Space and Enter work as in the
// filter's suggestion list), and their card summaries, which can be copied into this card. Nothing
// shows while the service is not configured.

import { memo, useEffect, useState, type KeyboardEvent } from "react";
import { sharedCardLabel } from "../../community/contribution";
import { markAdopted } from "../../community/dataLayer";
import { communityEnv } from "../../community/env";
import { unadoptKeyPoint } from "../../community/keyPoints";
import { showToast } from "../../frame/toast";
import { RefTextView } from "../../moveref/pages/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { displayCardLabel } from "../../sheets/labels";
import { linesOf, summaryItemsOf } from "../../sheets/operations";
import { onStoredSheet } from "../../sheets/sheetStore";
import { makeId } from "../../store/localStore";
import { listSheets, type Card } from "../../store/sheets";
import { fill } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { CommunityAdoptRow, CommunityButton, CommunityCheckRow, CommunityMoveName, CommunityPopover, CommunitySubList, useCharMoves, useCommunityCount } from "../focus/CommunityParts";
import {
  communityCardMoves,
  communityCardSummaries,
  communityConfigured,
  communityLabelCounts,
  forgetLabelCounts,
  type CommunitySummaryRow,
} from "../focus/communityData";
import { adoptCommunitySummary } from "../../sheets/communityCopies";
import { useCharacterSlug } from "../focus/slots";
import type { CardOps } from "../grid/cardOps";
import { moveLineText } from "../moveText";

/**
 * The card's community button (plan cards with a label; hidden while loading and when nobody shared
 * the label); the list opens below it, also each time `openRequest` grows. `characterId` is the
 * character of the card's sheet; the card's view hands it down, so that a write to the sheets
 * renders no card it left alone.
 */
export const CardCommunity = memo(function CardCommunity({ card, ops, openRequest = 0, characterId }: { card: Card; ops: CardOps; openRequest?: number; characterId: string | undefined }) {
  const t = useT();
  const slug = useCharacterSlug({ characterId });
  const label = sharedCardLabel(String(card.label ?? ""));
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (openRequest > 0) setOpen(true);
  }, [openRequest]);
  const count = useCommunityCount(
    () => communityLabelCounts(slug).then((c) => (c ? (c.moves.get(label) ?? 0) + (c.summaries.get(label) ?? 0) : null)),
    [slug, label, communityEnv().lang()],
  );
  if (!communityConfigured() || !slug || !label) return null;
  const button = !!count?.ready && count.count !== 0;
  if (!button && !open) return null;
  return (
    <span className="cm-anchor cm-card">
      {button ? <CommunityButton label={t("card.recCommunity")} count={count!.count} onClick={() => setOpen(!open)} testId="card-community-open" compact /> : null}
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
});

function CardCommunityList({ card, ops, slug, label, onClose }: { card: Card; ops: CardOps; slug: string; label: string; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const moves = useCharMoves(slug);
  const [rows, setRows] = useState<Array<{ wavuId: string; count: number }> | null>(null);
  const [sums, setSums] = useState<CommunitySummaryRow[] | null>(null);
  const [delta, setDelta] = useState<Record<string, number>>({});
  const [at, setAt] = useState(0);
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

  const shown = rows ?? [];
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    // Keys on the list itself; a focused checkbox or button keeps its own Space and Enter.
    if (e.target !== e.currentTarget) return;
    const n = shown.length;
    if ((e.key === "ArrowDown" || e.key === "ArrowUp") && n) {
      e.preventDefault();
      setAt((i) => (i + (e.key === "ArrowDown" ? 1 : -1) + n) % n);
    } else if (e.key === " " && n) {
      e.preventDefault();
      const r = shown[Math.min(at, n - 1)];
      const line = lineOf(r.wavuId);
      if (!(line ? line.pinned || line.focused : !moves.get(r.wavuId))) toggleMove(r.wavuId);
    } else if (e.key === "Enter") {
      e.preventDefault();
      onClose();
    }
  };

  return (
    <CommunityPopover title={t("card.recCommunity")} onClose={onClose} testId="card-community" onKeyDown={onKey}>
      {rows === null ? <p className="cm-note">…</p> : rows.length === 0 ? <p className="cm-note">{t("card.recCommunityEmpty")}</p> : <p className="cm-hint">{t("card.uncheckRemoves")}</p>}
      <ul className="cm-rows" role="listbox" aria-multiselectable>
        {shown.map((r, i) => {
          const line = lineOf(r.wavuId);
          const move = moves.get(r.wavuId);
          const locked = !!line && (!!line.pinned || !!line.focused);
          const missing = !move && !line;
          return (
            <CommunityCheckRow
              key={r.wavuId}
              ids={{ row: "card-community-row", check: "card-community-check", by: "card-community-count" }}
              move={r.wavuId}
              at={i === at}
              checked={!!line}
              disabled={missing || locked}
              dim={missing}
              tip={missing ? t("qc.notInLocalData") : undefined}
              by={Math.max(0, r.count + (delta[r.wavuId] ?? 0))}
              onToggle={() => toggleMove(r.wavuId)}
            >
              <CommunityMoveName name={moveLineText(r.wavuId, lang)} cmd={move?.cmd} />
            </CommunityCheckRow>
          );
        })}
      </ul>
      {sums && sums.length ? (
        <CommunitySubList title={t("ccs.title")}>
          {sums.map((r) => {
            const on = copies.has(r.id);
            return (
              <CommunityAdoptRow
                key={r.id}
                ids={{ row: "card-community-summary", adopt: "card-community-summary-adopt" }}
                body={<RefTextView value={{ text: r.text, refs: r.refs as MoveRef[] }} />}
                author={r.author}
                count={Math.max(0, r.adoptCount + (delta["sum:" + r.id] ?? 0))}
                on={on}
                tip={t(on ? "ccs.unadoptTip" : "ccs.adoptTip")}
                onToggle={() => void toggleSummary(r)}
              />
            );
          })}
        </CommunitySubList>
      ) : null}
    </CommunityPopover>
  );
}
