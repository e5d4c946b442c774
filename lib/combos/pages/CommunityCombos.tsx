// Other users' combos of the character, over the sheet: a check box adopts one as a read-only copy
// among the character's combos, unchecking takes every un-forked copy out again.
import { useEffect, useRef, useState } from "react";
import { mergeKeepingOrder } from "../../clips/pages/CommunityClipsPanel";
import { watchUnreadTotal, invalidateUnread } from "../../community/feeds";
import { onContribChange } from "../../community/uploader";
import { openReport } from "../../community/pages/FeedPage";
import type { FeedItem } from "../../community/rows";
import { ModalOverlay, ModalPanel } from "../../frame/modal";
import { showToast } from "../../frame/toast";
import { useModal } from "../../frame/useModal";
import { countText } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { adoptCombo, adoptedComboIds, loadCommunityCombos, unadoptCombo } from "./adoption";
import { ComboText, StartersView, useCombos } from "./parts";
import type { MoveRef } from "../../framedata/types";

export function CommunityCombos({ rosterId, charName, onClose }: { rosterId: string; charName: string; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const list = useCombos();
  const [items, setItems] = useState<FeedItem[] | null>(null);
  const [failed, setFailed] = useState(false);
  const shownFor = useRef("");
  const modal = useModal({ onEscape: () => (onClose(), true) });

  useEffect(() => {
    let live = true;
    const load = async () => {
      const got = await loadCommunityCombos(rosterId, lang);
      if (!live) return;
      if (!got) {
        setFailed(true);
        if (shownFor.current === "") setItems([]);
        return;
      }
      setFailed(false);
      const key = `${rosterId}\n${lang}`;
      // A refresh keeps the order on show: known rows update in place, new ones go last.
      setItems((prev) => (prev && shownFor.current === key ? mergeKeepingOrder(prev, got) : got));
      shownFor.current = key;
    };
    void load();
    const offContrib = onContribChange("combos", () => void load());
    const offUnread = watchUnreadTotal(undefined, () => void load());
    return () => {
      live = false;
      offContrib();
      offUnread();
    };
  }, [rosterId, lang]);

  const adopted = adoptedComboIds(list);
  const toggle = async (item: FeedItem) => {
    if (!adopted.has(item.id)) {
      const r = await adoptCombo(item);
      if (r.outcome !== "already") showToast(t(r.outcome === "adopted" ? "cbpage.adopted" : "cbpage.countFailed"));
    } else {
      await unadoptCombo(item.id);
      showToast(t("cbpage.unadopted"));
    }
    invalidateUnread();
  };

  return (
    <ModalOverlay onBackdrop={onClose} data-trvl-keymodal="community-combos">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("combo.community")} style={{ padding: 0, width: "min(760px, 100%)" }}>
        <div className="cb-dialog" data-testid="community-combos">
          <div className="cb-dialoghead">
            <h2>{t("combo.community")}</h2>
            <span className="cb-muted">{charName}</span>
            <span className="cb-right">
              <button type="button" className="cb-btn" onClick={onClose} data-testid="community-close">{t("cp.closeEsc")}</button>
            </span>
          </div>
          <div className="cb-muted">{t("combo.communityHint")}</div>
          {items === null ? (
            <div className="cb-muted">{t("cp.loading")}</div>
          ) : failed && !items.length ? (
            <div className="cb-empty" data-testid="community-failed">{t("combo.communityFailed")}</div>
          ) : !items.length ? (
            <div className="cb-empty" data-testid="community-empty">{t("combo.communityEmpty")}</div>
          ) : (
            <div>
              {items.map((item) => {
                const on = adopted.has(item.id);
                const count = item.adoptCount + (on && !item.serverAdopted ? 1 : 0) - (!on && item.serverAdopted ? 1 : 0);
                const tip = countText(Math.max(0, count), on ? "adopt.byWithYou" : "adopt.by", on ? "adopt.byWithYouOne" : "adopt.byOne", lang);
                const refs = item.refs as MoveRef[];
                return (
                  <div key={item.id} className="cb-crow" data-testid="community-row">
                    <input type="checkbox" checked={on} title={t(on ? "combo.unadoptTip" : "combo.adoptTip")} aria-label={t(on ? "combo.unadoptTip" : "combo.adoptTip")} onChange={() => void toggle(item)} data-testid="community-adopt" />
                    <div className="cb-main">
                      {item.name ? <strong className="cb-name"><ComboText text={item.name} refs={refs} /></strong> : null}
                      <StartersView starters={item.starters?.map((s) => ({ id: String(s.id), name: s.name, cmd: typeof s.cmd === "string" ? s.cmd : "", damage: typeof s.damage === "number" ? s.damage : undefined }))} />
                      <div className="cb-recipe cb-clamp4"><ComboText text={item.recipe ?? ""} refs={refs} /></div>
                      {item.note ? <div className="cb-note fold">{item.note}</div> : null}
                      <div className="cb-cmeta">
                        {item.author ? <span>{item.author}</span> : null}
                        <span title={tip} aria-label={tip}>✓{Math.max(0, count)}</span>
                      </div>
                    </div>
                    <button type="button" className="cb-btn small" title={t("tip.report")} aria-label={t("tip.report")} onClick={() => openReport("combo", item, item.charId, `${item.name ?? ""}\n${item.recipe ?? ""}\n${item.note ?? ""}`, t("tip.report"))}>⚑</button>
                  </div>
                );
              })}
            </div>
          )}
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}
