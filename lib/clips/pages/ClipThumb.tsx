// A clip's picture: the video thumbnail, the post's poster, or an "X" tile; a play mark over
// videos and video posters, and a users mark on adopted copies.
import { Icon } from "../../frame/icons";
import { clipThumbUrl, videoIdOf } from "../clipLinks";
import type { PostPoster } from "../clipMeta";

export function ClipThumb({ platform, sourceKey, poster, adopted = false, width = 112 }: {
  platform: string;
  sourceKey: string;
  poster?: PostPoster | null;
  adopted?: boolean;
  width?: number;
}) {
  const videoId = platform === "youtube" ? videoIdOf(sourceKey) : "";
  const src = videoId ? clipThumbUrl({ platform: "youtube", id: videoId }) : poster?.url ?? null;
  const play = videoId ? !!src : !!poster?.isVideo;
  return (
    <span className="clp-thumb" style={{ width, height: Math.round((width * 9) / 16) }} data-testid="clip-thumb">
      {src ? <img src={src} alt="" loading="lazy" referrerPolicy="no-referrer" draggable={false} /> : <span className="clp-xtile" aria-hidden>X</span>}
      {play ? <span className="clp-play" aria-hidden>▶</span> : null}
      {adopted ? (
        <span className="clp-adoptmark" aria-hidden>
          <Icon name="people" size={11} />
        </span>
      ) : null}
    </span>
  );
}
