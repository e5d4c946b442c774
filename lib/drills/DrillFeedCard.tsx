// A community drill on the practice-menu feed page: both characters, the name and how-to folded to
// four lines, the category, and adopt / later / undo / report.
import { useState } from "react";
import { ConfirmDialog } from "../frame/ConfirmDialog";
import { showToast } from "../frame/toast";
import { characterLabel } from "../characters/rosters";
import { feedNames, invalidateUnread } from "../community/feeds";
import { CardHead, ItemActions, type CardProps } from "../community/pages/FeedPage";
import { currentGameId } from "../game/gameBuild";
import { RefTextView } from "../moveref/pages/RefTextEditor";
import type { MoveRef } from "../moveref/refText";
import { categoryNameKey } from "../practice/drills";
import { useT } from "../texts/useTexts";
import { adoptDrill, copyHasChecks, unadoptDrill } from "./adoption";

export function DrillFeedCard(card: CardProps) {
  const { item, lang, later, state, refresh } = card;
  const t = useT();
  const [open, setOpen] = useState(false);
  const [asking, setAsking] = useState(false);
  const refs = item.refs as MoveRef[];
  const memo = item.memo ?? "";
  const long = memo.split("\n").length > 4 || memo.length > 132;
  const your = item.yourCharId ? characterLabel(feedNames().charName(item.yourCharId) ?? item.yourCharId, lang) : "";
  const adopt = async () => {
    const r = await adoptDrill(item);
    showToast(t(r.outcome === "counted-failed" ? "pmpage.countFailed" : "pmpage.adopted"));
    invalidateUnread();
    refresh();
  };
  const undoNow = async () => {
    await unadoptDrill(item.id);
    showToast(t("pmpage.unadopted"));
    invalidateUnread();
    refresh();
  };
  const undo = () => (copyHasChecks(item.id) ? setAsking(true) : void undoNow());
  return (
    <>
      {item.charId ? (
        <CardHead item={item} lang={lang} later={later} adopted={state === "adopted"} unread={state === "unread"} extra={your || undefined} />
      ) : (
        <CardHead item={{ ...item, charName: your || t("practice.freeCharScope") }} lang={lang} later={later} adopted={state === "adopted"} unread={state === "unread"} />
      )}
      <div className="cfeed-text-wrap">
        <strong data-testid="drill-feed-name"><RefTextView value={{ text: item.name ?? "", refs }} style={{ display: "inline" }} /></strong>
        {memo ? (
          <>
            <div className={long && !open ? "cfeed-text clamped" : "cfeed-text"}>
              <RefTextView value={{ text: memo, refs }} />
            </div>
            {long ? (
              <button type="button" className="cfeed-more" aria-expanded={open} onClick={() => setOpen(!open)}>
                {t(open ? "feedpractice.fold" : "feedpractice.more")}
              </button>
            ) : null}
          </>
        ) : null}
        {item.label ? <div><span className="cfeed-chip">{t(categoryNameKey(item.label, currentGameId()))}</span></div> : null}
      </div>
      <ItemActions
        card={card}
        prefix="pmpage"
        report="practice"
        where={item.charId}
        reportText={`${item.name ?? ""}
${memo}`}
        onAdopt={() => void adopt()}
        onUndo={undo}
        adoptDisabled={!!item.translationBroken}
        adoptTip={t("feedpractice.adoptTip")}
        undoTip={t("feedpractice.undoTip")}
      />
      {asking ? (
        <ConfirmDialog
          title={t("practice.unadoptTitle")}
          message={t("practice.unadoptBody")}
          confirmLabel={t("practice.unadopt")}
          danger
          onCancel={() => setAsking(false)}
          onConfirm={() => {
            setAsking(false);
            void undoNow();
          }}
        />
      ) : null}
    </>
  );
}
