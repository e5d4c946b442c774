// The stage's areas that hold no sheet: the game picture's and the chat's empty areas with their
// guides, and the dock under the game picture. The broadcast page draws them, and so does the
// document's first paint (app/frame/frameShell.tsx), from the same markup.
import type { CSSProperties } from "react";
import { Link } from "react-router";
import { useT } from "../texts/useTexts";
import { sizeText, type Rect } from "./layout";

export const box = (r: Rect): CSSProperties => ({ left: r.x, top: r.y, width: r.w, height: r.h });

export function GameArea({ rect, normalHref, onEdit }: { rect: Rect; normalHref: string; onEdit: () => void }) {
  const t = useT();
  return (
    <section className="bc-game" data-testid="bc-game" data-size={sizeText(rect)} style={box(rect)}>
      <div className="bc-guide">
        <div className="bc-guide-caption">{t("bc.gameCaption")}</div>
        <div className="bc-guide-text">{t("bc.gameGuide")}</div>
        <div className="bc-guide-size" data-testid="bc-game-size">{`${sizeText(rect)}（16:9）`}</div>
      </div>
      <div className="bc-dock" role="group" aria-label={t("bc.dockAria")} data-testid="bc-dock">
        <Link className="bc-btn" to={normalHref} data-testid="bc-dock-back">
          {t("bc.backToNormalArrow")}
        </Link>
        <button type="button" className="bc-btn" data-testid="bc-dock-edit" onClick={onEdit}>
          {t("bc.editNotesDock")}
        </button>
        <span className="bc-dock-hint">{t("bc.dockHint")}</span>
      </div>
    </section>
  );
}

export function CommentArea({ rect }: { rect: Rect }) {
  const t = useT();
  return (
    <section className="bc-comment" data-testid="bc-comment" data-size={sizeText(rect)} style={box(rect)}>
      <div className="bc-guide">
        <div className="bc-guide-caption">{t("bc.commentCaption")}</div>
        <div className="bc-guide-text">{t("bc.commentGuide")}</div>
        <div className="bc-guide-size" data-testid="bc-comment-size">{sizeText(rect)}</div>
      </div>
    </section>
  );
}
