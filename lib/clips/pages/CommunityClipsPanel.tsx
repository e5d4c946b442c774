// Other users' clips of the character, over the sheet: a check box adopts one as a read-only copy
// in the user's clips, unchecking takes the copy out.
import { useEffect, useRef, useState } from "react";
import { onContribChange } from "../../community/uploader";
import { openReport } from "../../community/pages/FeedPage";
import { ModalOverlay, ModalPanel } from "../../frame/modal";
import { useModal } from "../../frame/useModal";
import { Icon } from "../../frame/icons";
import { showToast } from "../../frame/toast";
import { useNarrowLayout } from "../../game/platformKind";
import { countText, fill, type Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { adoptClip, copyOf, loadCommunityClips, type CommunityClip } from "../adoption";
import { clipAuthorLabel, clipTitle, startLabel, useClips, type Clip } from "../clips";
import { ClipThumb } from "./ClipThumb";
import { usePostDetails } from "./ClipCard";
import { openClip } from "./openClip";

/** The reloaded list in the order already shown: known ids updated in place, new ones appended. */
export function mergeKeepingOrder<T extends { id: string }>(shown: readonly T[], next: readonly T[]): T[] {
  const byId = new Map(next.map((x) => [x.id, x]));
  const kept = shown.filter((x) => byId.has(x.id)).map((x) => byId.get(x.id)!);
  const known = new Set(shown.map((x) => x.id));
  return [...kept, ...next.filter((x) => !known.has(x.id))];
}

/** Becomes true once the element comes within 200 px of the visible area. */
function useNearView<T extends Element>(): [(el: T | null) => void, boolean] {
  const [near, setNear] = useState(false);
  const obs = useRef<IntersectionObserver | null>(null);
  const ref = (el: T | null) => {
    obs.current?.disconnect();
    if (!el || near) return;
    if (typeof IntersectionObserver === "undefined") return setNear(true);
    obs.current = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        setNear(true);
        obs.current?.disconnect();
      }
    }, { rootMargin: "200px" });
    obs.current.observe(el);
  };
  useEffect(() => () => obs.current?.disconnect(), []);
  return [ref, near];
}

export function CommunityClipPicture({ item }: { item: Pick<CommunityClip, "platform" | "sourceKey" | "url"> }) {
  const [ref, near] = useNearView<HTMLSpanElement>();
  const { poster } = usePostDetails({ platform: item.platform === "x" ? "x" : "youtube", sourceKey: item.sourceKey ?? "", url: item.url ?? "" }, near);
  return (
    <span ref={ref}>
      <ClipThumb platform={item.platform ?? ""} sourceKey={item.sourceKey ?? ""} poster={poster} />
    </span>
  );
}

function PanelCard({ item, held, count, lang, onToggle }: { item: CommunityClip; held: boolean; count: number; lang: Lang; onToggle: (on: boolean) => void }) {
  const t = useT();
  const c = { platform: item.platform === "x" ? ("x" as const) : ("youtube" as const), url: item.url ?? "", title: item.title, srcAuthor: item.srcAuthor };
  const title = clipTitle(c, { post: t("clip.xPost"), video: t("clip.ytVideo") });
  const author = clipAuthorLabel(c);
  const start = startLabel(item.url);
  const line = [author && author !== title ? author : null, start ? `${start}〜` : null].filter(Boolean).join(" ・ ");
  const chipTip = held ? countText(count, "adopt.byWithYou", "adopt.byWithYouOne", lang) : countText(count, "adopt.by", "adopt.byOne", lang);
  const note = (item.note ?? "").trim();
  return (
    <div className="clp-ccard" data-testid="cclip-card" data-clip-id={item.id}>
      <input type="checkbox" className="clp-check" checked={held} title={t(held ? "cclip.unadoptTip" : "cclip.adoptTip")} aria-label={t(held ? "cclip.unadoptTip" : "cclip.adoptTip")} onChange={(e) => onToggle(e.target.checked)} data-testid="cclip-check" />
      <button type="button" className="clp-open" onClick={() => openClip({ platform: c.platform, url: c.url, note })}>
        <CommunityClipPicture item={item} />
        <span className="clp-body">
          <span className="clp-title clp-two">{title}</span>
          {note ? <span className="clp-note clp-two">{note}</span> : null}
          {line ? <span className="clp-meta clp-one">{line}</span> : null}
        </span>
      </button>
      <div className="clp-cfoot">
        {item.author ? <span className="clp-muted clp-one">{item.author}</span> : null}
        {item.people > 1 ? <span className="clp-muted" title={fill(t("cclip.sharedByTip"), { n: item.people })}>{fill(t("cclip.sharedBy"), { n: item.people })}</span> : null}
        <span className="clp-grow" />
        <span className={held ? "clp-chip on" : "clp-chip"} title={chipTip} aria-label={chipTip}>✓ {count}</span>
        <button type="button" className="clp-iconbtn" title={t("tip.report")} aria-label={t("tip.report")} onClick={() => openReport("clip", item, item.charId, note ? `${note}\n${item.url ?? ""}` : item.url ?? "", t("tip.report"))} data-testid="cclip-report">⚑</button>
      </div>
    </div>
  );
}

export function CommunityClipsPanel({ charSlug, charName, onClose, onUnadopt }: { charSlug: string; charName: string; onClose: () => void; onUnadopt: (srcId: string) => void }) {
  const t = useT();
  const lang = useLang();
  const narrow = useNarrowLayout();
  const clips = useClips();
  const [items, setItems] = useState<CommunityClip[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [counts, setCounts] = useState<Record<string, number>>({});
  const shownFor = useRef("");
  const panel = useModal({ onEscape: () => (onClose(), true) });

  useEffect(() => {
    let live = true;
    const load = async () => {
      const got = await loadCommunityClips(charSlug, lang);
      if (!live) return;
      if (!got) {
        setFailed(true);
        return;
      }
      setFailed(false);
      const key = `${charSlug}\n${lang}`;
      setItems((prev) => (prev && shownFor.current === key ? mergeKeepingOrder(prev, got) : got));
      shownFor.current = key;
      setCounts(Object.fromEntries(got.map((g) => [g.id, g.adoptCount])));
    };
    void load();
    const off = onContribChange("clips", () => void load());
    return () => {
      live = false;
      off();
    };
  }, [charSlug, lang]);

  const toggle = async (item: CommunityClip, on: boolean) => {
    if (on) {
      showToast(t("sheet.adoptedClip"));
      setCounts((c) => ({ ...c, [item.id]: (c[item.id] ?? 0) + 1 }));
      const r = await adoptClip(item);
      if (r.error) showToast(t("sheet.countFailed"));
    } else {
      setCounts((c) => ({ ...c, [item.id]: Math.max(0, (c[item.id] ?? 0) - 1) }));
      onUnadopt(item.id);
    }
  };

  return (
    <ModalOverlay onBackdrop={onClose} data-testid="cclip-panel">
      <ModalPanel ref={panel} role="dialog" aria-modal aria-label={t("cclip.title")} style={{ width: "min(900px, 100%)", maxHeight: "88vh", display: "flex", flexDirection: "column", gap: 8, padding: 16 }}>
        <div className="clp-xhead">
          <Icon name="people" />
          <strong>{t("cclip.title")}</strong>
          {narrow ? null : <span className="clp-muted">— {charName}</span>}
          <span className="clp-grow" />
          <button type="button" className="clp-btn" aria-label={t("cclip.close")} title={t("cclip.closeEsc")} onClick={onClose} data-testid="cclip-close">×</button>
        </div>
        <p className="clp-muted clp-hint">{t("cclip.checkHint")}</p>
        <div className="clp-cbody">
          {failed && !items ? (
            <p className="clp-muted" data-testid="cclip-failed">{t("cclip.loadFailed")}</p>
          ) : !items ? (
            <div className="clp-ccols">{[0, 1, 2].map((i) => <div key={i} className="clp-ccard placeholder" aria-hidden />)}</div>
          ) : !items.length ? (
            <p className="clp-muted" data-testid="cclip-empty">{t("cclip.emptyForChar")}</p>
          ) : (
            <div className="clp-ccols" data-testid="cclip-list">
              {items.map((it) => (
                <PanelCard key={it.id} item={it} held={!!copyOf(it.id, clips as Clip[])} count={counts[it.id] ?? it.adoptCount} lang={lang} onToggle={(on) => void toggle(it, on)} />
              ))}
            </div>
          )}
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}
