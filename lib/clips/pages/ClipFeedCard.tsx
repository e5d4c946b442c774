// A card of the community clips feed (/clips): picture, title, note and author, with the feed's
// adopt, undo, later and report actions.
import { showToast } from "../../frame/toast";
import { CardHead, ItemActions, type CardProps } from "../../community/pages/FeedPage";
import { useT } from "../../texts/useTexts";
import { adoptClip, unadoptClip, type CommunityClip } from "../adoption";
import { postHandle } from "../clips";
import { CommunityClipPicture } from "./CommunityClipsPanel";
import { openClip } from "./openClip";

export function ClipFeedCard(card: CardProps) {
  const { item, lang, later, state, refresh } = card;
  const t = useT();
  const platform = item.platform === "x" ? ("x" as const) : ("youtube" as const);
  const url = item.url ?? "";
  const handle = postHandle({ platform, url });
  const title = (item.title ?? "").trim() || handle || t(platform === "x" ? "clip.xPost" : "clip.ytVideo");
  const author = platform === "x" ? handle : (item.srcAuthor ?? "").trim() || null;
  const note = (item.note ?? "").trim();
  const adopt = async () => {
    showToast(t("clpage.adopted"));
    const r = await adoptClip({ ...(item as CommunityClip), charId: item.charId });
    if (r.error) showToast(t("clpage.countFailed"));
    else refresh();
  };
  const undo = async () => {
    const r = await unadoptClip(item.id);
    showToast(t("clpage.unadopted"));
    if (!r.error) refresh();
  };
  return (
    <>
      <CardHead item={item} lang={lang} later={later} adopted={state === "adopted"} unread={state === "unread"} />
      <button type="button" className="clp-feedbtn" onClick={() => openClip({ platform, url, note })} data-testid="feed-clip-open">
        <CommunityClipPicture item={item} />
        <span className="clp-body">
          <span className="clp-title clp-two" data-testid="feed-clip-title">{title}</span>
          {note ? <span className="clp-note clp-one">{note}</span> : null}
          {author && author !== title ? <span className="clp-meta clp-one">{author}</span> : null}
        </span>
      </button>
      <ItemActions
        card={card}
        prefix="clpage"
        report="clip"
        where={item.charId}
        reportText={note ? `${url}
${note}` : url}
        onAdopt={() => void adopt()}
        onUndo={() => void undo()}
        adoptTip={t("feedclip.adoptTip")}
        undoTip={t("feedclip.undoTip")}
      />
    </>
  );
}
