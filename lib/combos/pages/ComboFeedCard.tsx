// A community combo on the /combos feed page: the character, starters, the recipe (four lines) and
// the memo (two lines), each opened with one button, and adopt / later / undo / report.
import { useState } from "react";
import { invalidateUnread } from "../../community/feeds";
import { CardHead, ItemActions, type CardProps } from "../../community/pages/FeedPage";
import type { MoveRef } from "../../framedata/types";
import { showToast } from "../../frame/toast";
import { useT } from "../../texts/useTexts";
import { comboReportText } from "../combos";
import { adoptCombo, unadoptCombo } from "./adoption";
import { ComboText, isLong, StartersView } from "./parts";

export function ComboFeedCard(card: CardProps) {
  const { item, lang, later, state, refresh } = card;
  const t = useT();
  const [open, setOpen] = useState(false);
  const refs = item.refs as MoveRef[];
  const recipe = item.recipe ?? "";
  const note = item.note ?? "";
  const clamped = isLong(recipe, 4) || (note !== "" && isLong(note, 2));
  const adopt = async () => {
    const r = await adoptCombo(item);
    if (r.outcome !== "already") showToast(t(r.outcome === "adopted" ? "cbpage.adopted" : "cbpage.countFailed"));
    invalidateUnread();
    refresh();
  };
  const undo = async () => {
    await unadoptCombo(item.id);
    showToast(t("cbpage.unadopted"));
    invalidateUnread();
    refresh();
  };
  const starters = item.starters?.map((s) => ({ id: String(s.id), name: s.name, cmd: typeof s.cmd === "string" ? s.cmd : "", damage: typeof s.damage === "number" ? s.damage : undefined }));
  return (
    <>
      <CardHead item={item} lang={lang} later={later} adopted={state === "adopted"} unread={state === "unread"} />
      <div className="cfeed-text-wrap cb-main">
        {item.name ? <strong className="cb-name" data-testid="combo-feed-name"><ComboText text={item.name} refs={refs} /></strong> : null}
        <StartersView starters={starters} />
        <div className={!open && isLong(recipe, 4) ? "cb-recipe cb-clamp4" : "cb-recipe"} data-testid="combo-feed-recipe">
          <span className="cb-arrow" aria-hidden>→ </span>
          <ComboText text={recipe} refs={refs} />
        </div>
        {note ? <div className={!open && isLong(note, 2) ? "cb-note fold" : "cb-note"}>{note}</div> : null}
        {clamped ? (
          <button type="button" className="cfeed-more" aria-expanded={open} onClick={() => setOpen(!open)}>
            {t(open ? "feedcombo.fold" : "feedcombo.more")}
          </button>
        ) : null}
        {item.translated ? <span className="cb-muted" data-testid="combo-translated">{t("mhover.translated")}</span> : null}
      </div>
      <ItemActions
        card={card}
        prefix="cbpage"
        report="combo"
        where={item.charId}
        reportText={comboReportText(item)}
        onAdopt={() => void adopt()}
        onUndo={() => void undo()}
        adoptDisabled={!!item.translationBroken}
        adoptTip={t("feedcombo.adoptTip")}
        undoTip={t("feedcombo.undoTip")}
      />
    </>
  );
}
