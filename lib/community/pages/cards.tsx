// The cards of the move-note, matchup-note and key-point feeds, with their adopt and undo flows.
import { showToast } from "../../frame/toast";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import { characterOfMove, findMove, moveDisplayName, movesCached } from "../../framedata/framedata";
import { FoldedText, RefTextView } from "../../moveref/pages/RefTextEditor";
import { MoveRowHover } from "../../sheetpage/hover/MoveRowHover";
import type { MoveRef } from "../../moveref/refText";
import { adoptMatchupNote, adoptNote, unadoptMatchupNote, unadoptNote } from "../../store/records";
import { displayCardLabel } from "../../sheets/labels";
import { fill } from "../../texts/texts";
import { useT } from "../../texts/useTexts";
import { adoptCommunityNote, ADOPT_REASON_KEYS, unmarkAdopted, type AdoptedCopy } from "../dataLayer";
import { feedNames } from "../feeds";
import { adoptKeyPoint, unadoptKeyPoint } from "../keyPoints";
import { CardHead, ItemActions, type CardProps } from "./FeedPage";

/** A card's text with its reference chips; matchup notes and key points fold to 4 lines when they overflow. */
function Body({ text, refs, clamp }: { text: string; refs: unknown[]; clamp: boolean }) {
  const value = { text, refs: (Array.isArray(refs) ? refs : []) as MoveRef[] };
  return (
    <div className="cfeed-text-wrap">
      {clamp ? <FoldedText value={value} lines={4} testId="feed-text" /> : <div className="cfeed-text" data-testid="feed-text"><RefTextView value={value} /></div>}
    </div>
  );
}

/** The move of a move-note card: its name, its drawn command and the move detail anchor. */
function MoveOfNote({ wavuId, lang }: { wavuId: string; lang: CardProps["lang"] }) {
  const charId = wavuId ? characterOfMove(wavuId) : null;
  const move = charId ? findMove(movesCached(charId), wavuId) : undefined;
  const name = (wavuId && moveDisplayName(wavuId, lang)) || move?.name || wavuId;
  return (
    <div className="cfeed-move" data-testid="move-name" data-hover-row="">
      <span className="cfeed-movename">{name}</span>
      {move?.cmd ? <CommandGlyphs cmd={move.cmd} size={15} charId={charId} moveId={move.id} wrap /> : null}
      {move ? <MoveRowHover move={move} /> : null}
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
      <MoveOfNote wavuId={item.wavuId ?? ""} lang={lang} />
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
