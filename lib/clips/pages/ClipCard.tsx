// One clip in the sheet's clips section: the card, the inline player (outside the shell), and the
// edit view with the two-step delete; the drag grip carries the clip to another place.
import { memo, useEffect, useState, type DragEvent } from "react";
import { isDesktopShell, openUrl } from "../../bridge/backendBridge";
import { Icon } from "../../frame/icons";
import { useT } from "../../texts/useTexts";
import { clipEmbedUrl, videoIdOf } from "../clipLinks";
import { fetchPostMeta, fetchPostPoster, fetchVideoMeta, type PostMeta, type PostPoster } from "../clipMeta";
import { clipAuthorLabel, clipTitle, deleteClip, isAdoptedCopy, NOTE_MAX, postHandle, startLabel, upsertClip, type Clip } from "../clips";
import { ClipThumb } from "./ClipThumb";
import { openClip } from "./openClip";

// Clip ids whose video information was asked for already while this page runs.
const askedVideoInfo = new Set<string>();

const postLinkOf = (c: Clip) => {
  const id = c.sourceKey.startsWith("x:") ? c.sourceKey.slice(2) : "";
  return { platform: "x" as const, id, key: c.sourceKey, url: c.url };
};

/** The post's text, author and poster for a post clip (nothing for videos). */
export function usePostDetails(c: Pick<Clip, "platform" | "sourceKey" | "url">, enabled = true): { meta: PostMeta | null; poster: PostPoster | null } {
  const [meta, setMeta] = useState<PostMeta | null>(null);
  const [poster, setPoster] = useState<PostPoster | null>(null);
  useEffect(() => {
    if (c.platform !== "x" || !enabled) return;
    let live = true;
    const link = postLinkOf(c as Clip);
    if (!link.id) return;
    void fetchPostMeta(link).then((m) => live && setMeta(m));
    void fetchPostPoster(link).then((p) => live && setPoster(p));
    return () => {
      live = false;
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the post is looked up again only when its platform, key or address changes
  }, [c.platform, c.sourceKey, c.url, enabled]);
  return { meta, poster };
}

/** The author part and start time of a clip, joined; the author left out when it equals the title. */
export function metaLine(c: Clip, title: string, meta: PostMeta | null): string {
  let author: string | null;
  if (c.platform === "x") {
    const handle = meta?.handle ? `@${meta.handle}` : postHandle(c);
    author = [meta?.author, handle].filter(Boolean).join(" ") || null;
  } else author = clipAuthorLabel(c);
  const parts: string[] = [];
  if (author && author !== title) parts.push(author);
  const start = startLabel(c.url);
  if (start) parts.push(`${start}〜`);
  return parts.join(" ・ ");
}

export interface ClipCardProps {
  clip: Clip;
  onOpen?: (c: Clip) => void;
  onUnadopt: (srcId: string) => void;
  dragMark: "left" | "right" | null;
  onDragStart: (id: string) => void;
  onDragOverCard: (id: string, side: "left" | "right") => void;
  onDropCard: (id: string, side: "left" | "right") => void;
  onDragEnd: () => void;
}

// Drawn again only when one of its props changes: the section above renders often.
export const ClipCard = memo(function ClipCard({ clip, onOpen, onUnadopt, dragMark, onDragStart, onDragOverCard, onDropCard, onDragEnd }: ClipCardProps) {
  const t = useT();
  const [mode, setMode] = useState<"card" | "player" | "edit">("card");
  const [note, setNote] = useState(clip.note ?? "");
  const [armed, setArmed] = useState(false);
  const adopted = isAdoptedCopy(clip);
  const { meta, poster } = usePostDetails(clip);

  useEffect(() => {
    if (clip.platform !== "youtube" || (clip.title ?? "").trim() || askedVideoInfo.has(clip.id)) return;
    askedVideoInfo.add(clip.id);
    const id = videoIdOf(clip.sourceKey);
    if (!id) return;
    void fetchVideoMeta({ platform: "youtube", id }).then((m) => {
      if (!m) return;
      upsertClip({ ...clip, ...m });
    });
  }, [clip]);

  const fallbacks = { post: t("clip.xPost"), video: t("clip.ytVideo") };
  const title = (clip.title ?? "").trim() ? clipTitle(clip, fallbacks) : clip.platform === "x" && meta?.text ? meta.text : clipTitle(clip, fallbacks);
  const line = metaLine(clip, title, meta);
  const shownNote = (clip.note ?? "").trim();
  const open = () =>
    openClip(clip, () => setMode("player"));
  const openFromCard = () => (clip.platform === "x" && !isDesktopShell() && onOpen ? onOpen(clip) : open());

  const side = (e: DragEvent<HTMLElement>): "left" | "right" => {
    const r = e.currentTarget.getBoundingClientRect();
    return e.clientX > r.left + r.width / 2 ? "right" : "left";
  };
  const dropHandlers = {
    onDragOver: (e: DragEvent<HTMLElement>) => {
      if (!e.dataTransfer.types.includes("text/x-toravel-clip")) return;
      e.preventDefault();
      onDragOverCard(clip.id, side(e));
    },
    onDrop: (e: DragEvent<HTMLElement>) => {
      if (!e.dataTransfer.types.includes("text/x-toravel-clip")) return;
      e.preventDefault();
      onDropCard(clip.id, side(e));
    },
  };

  if (mode === "player") {
    const id = videoIdOf(clip.sourceKey);
    const start = /[?&]t=(\d+)s/.exec(clip.url);
    const embed = clipEmbedUrl({ platform: "youtube", id, startSec: start ? Number(start[1]) : null });
    return (
      <div className="clp-card clp-playercard" data-testid="clip-player" data-clip-id={clip.id}>
        {embed ? (
          <iframe
            className="clp-player"
            src={`${embed}&autoplay=1`}
            title={title}
            allow="autoplay; fullscreen; encrypted-media; picture-in-picture"
            allowFullScreen
            referrerPolicy="strict-origin-when-cross-origin"
          />
        ) : null}
        <div className="clp-playerbar">
          <span className="clp-title clp-one">{title}</span>
          <button type="button" className="clp-btn" onClick={() => void openUrl(clip.url)}>{t("clip.openThere")}</button>
          <button type="button" className="clp-btn" onClick={() => setMode("card")} data-testid="clip-stop">{t("clip.stop")}</button>
        </div>
      </div>
    );
  }

  if (mode === "edit") {
    const cancel = () => {
      setNote(clip.note ?? "");
      setArmed(false);
      setMode("card");
    };
    return (
      <div className="clp-card clp-edit" data-testid="clip-edit" data-clip-id={clip.id}>
        <div className="clp-editrow">
          <button type="button" className="clp-thumbbtn" onClick={open} aria-label={title}>
            <ClipThumb platform={clip.platform} sourceKey={clip.sourceKey} poster={poster} adopted={adopted} />
          </button>
          <div className="clp-body">
            <span className="clp-title">{title}</span>
            {line ? <span className="clp-meta">{line}</span> : null}
            <span className="clp-url">{clip.url}</span>
          </div>
        </div>
        {adopted ? (
          <p className="clp-muted">{t("clip.adoptedReadonly")}</p>
        ) : (
          <textarea className="clp-input" rows={3} maxLength={NOTE_MAX} value={note} placeholder={t("clip.notePh")} onChange={(e) => setNote(e.target.value)} data-testid="clip-edit-note" />
        )}
        <div className="clp-actions">
          {adopted ? null : (
            <button
              type="button"
              className="clp-btn primary"
              data-testid="clip-edit-save"
              onClick={() => {
                const trimmed = note.trim().slice(0, NOTE_MAX);
                const next: Clip = { ...clip };
                if (trimmed) next.note = trimmed;
                else delete next.note;
                upsertClip(next);
                setMode("card");
              }}
            >
              {t("clip.save")}
            </button>
          )}
          <button type="button" className="clp-btn" onClick={cancel}>{t("clip.cancel")}</button>
          <span className="clp-grow" />
          {adopted ? (
            <button type="button" className="clp-btn" title={t("clip.unadoptTip")} onClick={() => onUnadopt(clip.srcId!)} data-testid="clip-unadopt">{t("clip.unadopt")}</button>
          ) : armed ? (
            <button type="button" className="clp-btn danger" title={t("clip.deleteAgainTip")} onClick={() => deleteClip(clip.id)} data-testid="clip-delete-again">{t("clip.deleteAgain")}</button>
          ) : (
            <button type="button" className="clp-btn" title={t("clip.deleteTip")} onClick={() => setArmed(true)} data-testid="clip-delete">{t("clip.delete")}</button>
          )}
        </div>
      </div>
    );
  }

  return (
    <div className={`clp-card${dragMark ? ` clp-drop-${dragMark}` : ""}`} data-testid="clip-card" data-clip-id={clip.id} {...dropHandlers}>
      <button type="button" className="clp-open" onClick={openFromCard} data-testid="clip-open">
        <ClipThumb platform={clip.platform} sourceKey={clip.sourceKey} poster={poster} adopted={adopted} />
        <span className="clp-body">
          <span className="clp-title clp-two">{title}</span>
          {shownNote ? <span className="clp-note clp-one">{shownNote}</span> : null}
          {line ? <span className="clp-meta clp-one">{line}</span> : null}
        </span>
      </button>
      <span className="clp-tools">
        <span
          className="clp-grip"
          draggable
          title={t("tip.dragReorder")}
          aria-label={t("tip.dragReorder")}
          role="img"
          onDragStart={(e) => {
            e.dataTransfer.setData("text/x-toravel-clip", clip.id);
            e.dataTransfer.effectAllowed = "move";
            onDragStart(clip.id);
          }}
          onDragEnd={onDragEnd}
          data-testid="clip-grip"
        >
          ⠿
        </span>
        <button type="button" className="clp-iconbtn" title={t("clip.editTip")} aria-label={t("clip.editTip")} onClick={() => setMode("edit")} data-testid="clip-edit-open">
          <Icon name="note" size={12} />
        </button>
      </span>
    </div>
  );
});
