// The cards of the move-note, matchup-note and key-point feeds, with their adopt and undo flows.
import { useState } from "react";
import { showToast } from "../../frame/toast";
import { moveDisplayName } from "../../framedata/framedata";
import { RefTextView } from "../../moveref/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { adoptMatchupNote, adoptNote, unadoptMatchupNote, unadoptNote } from "../../store/records";
import { displayCardLabel } from "../../sheets/labels";
import { fill } from "../../texts/texts";
import { useT } from "../../texts/useTexts";
import { adoptCommunityNote, ADOPT_REASON_KEYS, unmarkAdopted, type AdoptedCopy } from "../dataLayer";
import { feedNames } from "../feeds";
import { adoptKeyPoint, unadoptKeyPoint } from "../keyPoints";
import { CardHead, ItemActions, type CardProps } from "./FeedPage";

function Body({ text, refs, clamp }: { text: string; refs: unknown[]; clamp: boolean }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const long = clamp && (text.split("\n").length > 4 || text.length > 132);
  return (
    <div className="cfeed-text-wrap">
      <div className={long && !open ? "cfeed-text clamped" : "cfeed-text"}>
        <RefTextView value={{ text, refs: refs as MoveRef[] }} />
      </div>
      {long ? (
        <button type="button" className="cfeed-more" aria-expanded={open} onClick={() => setOpen(!open)}>
          {t(open ? "feed.less" : "feed.more")}
        </button>
      ) : null}
    </div>
  );
}

/** Adopting a move or matchup note keeps a local copy; undoing drops it and the service's mark. */
function noteFlows(card: CardProps, kind: "move" | "matchup", t: (k: string) => string, keep: (copy: AdoptedCopy) => void, drop: () => void) {
  const prefix = kind === "move" ? "nnpage" : "mnpage";
  const adopt = async () => {
    const r = await adoptCommunityNote(card.item.id, kind, card.lang, keep);
    showToast(r.ok ? t(`${prefix}.adopted`) : t(ADOPT_REASON_KEYS[r.reason]));
    card.refresh();
  };
  const undo = async () => {
    drop();
    showToast(t(`${prefix}.unadopted`));
    await unmarkAdopted(card.item.id);
    card.refresh();
  };
  return { adopt, undo };
}

export function MoveNoteCard(card: CardProps) {
  const { item, lang, later, state } = card;
  const t = useT();
  const adopted = state === "adopted";
  const moveName = (item.wavuId && moveDisplayName(item.wavuId, lang)) || item.wavuId || "";
  const { adopt, undo } = noteFlows(
    card,
    "move",
    t,
    (copy) => adoptNote(item.wavuId!, { id: item.id, text: copy.text, ...(copy.refs ? { refs: copy.refs } : {}), ...(copy.translation ? { translation: copy.translation } : {}), ...(item.author ? { author: item.author } : {}) }),
    () => unadoptNote(item.wavuId!, item.id),
  );
  return (
    <>
      <CardHead item={item} lang={lang} later={later} adopted={adopted} unread={state === "unread"} />
      <div className="cfeed-move" data-testid="move-name">
        <a href={`#move-${encodeURIComponent(item.wavuId ?? "")}`} className="cfeed-moveanchor">{moveName}</a>
      </div>
      <Body text={item.text ?? ""} refs={item.refs} clamp={false} />
      <ItemActions
        card={card}
        prefix="nnpage"
        report="move"
        where={item.wavuId ?? ""}
        onAdopt={adopt}
        onUndo={undo}
        adoptDisabled={!!item.translationBroken}
        adoptTip={t("feed.adoptMoveTip")}
        undoTip={t("feed.undoMoveTip")}
      />
    </>
  );
}

export function MatchupNoteCard(card: CardProps) {
  const { item, lang, later, state } = card;
  const t = useT();
  const adopted = state === "adopted";
  const { adopt, undo } = noteFlows(
    card,
    "matchup",
    t,
    (copy) => adoptMatchupNote(item.charId, { id: item.id, text: copy.text, ...(copy.refs ? { refs: copy.refs } : {}), ...(copy.translation ? { translation: copy.translation } : {}), ...(item.author ? { author: item.author } : {}), updatedAt: item.updatedAt }),
    () => unadoptMatchupNote(item.charId, item.id),
  );
  return (
    <>
      <CardHead item={item} lang={lang} later={later} adopted={adopted} unread={state === "unread"} />
      <Body text={item.text ?? ""} refs={item.refs} clamp />
      <ItemActions
        card={card}
        prefix="mnpage"
        report="matchup"
        where={item.charId}
        onAdopt={adopt}
        onUndo={undo}
        adoptDisabled={!!item.translationBroken}
        adoptTip={t("feed.adoptMatchupTip")}
      />
    </>
  );
}

export function KeyPointCard(card: CardProps) {
  const { item, lang, later, state, refresh } = card;
  const t = useT();
  const adopted = state === "adopted";
  const label = displayCardLabel(item.cardLabel ?? "", lang);
  const adopt = async () => {
    const r = await adoptKeyPoint(item, { displayNameOf: (id) => feedNames().charName(id) });
    if (r.ok) showToast(fill(t("kppage.adopted"), { char: r.charName ?? "", label }));
    refresh();
  };
  const undo = async () => {
    const r = await unadoptKeyPoint(item.id);
    if (r === "blocked") showToast(t("kppage.blocked"));
    else showToast(t("kppage.unadopted"));
    refresh();
  };
  return (
    <>
      <CardHead item={item} lang={lang} later={later} adopted={adopted} unread={state === "unread"} extra={label} />
      <Body text={item.text ?? ""} refs={item.refs} clamp />
      <ItemActions
        card={card}
        prefix="kppage"
        report="cardsummary"
        where={item.charId}
        onAdopt={adopt}
        onUndo={undo}
        adoptTip={fill(t("feed.adoptSummaryTip"), { label })}
      />
    </>
  );
}
