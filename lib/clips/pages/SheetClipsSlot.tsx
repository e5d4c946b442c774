// The clips section as the sheet page mounts it: the sheet's character, its clips, adding,
// reordering within the user's own clips or within the adopted copies, and the community panel.
import { useCallback, useEffect, useState } from "react";
import { characterDisplay, localGame } from "../../characters/localCharacters";
import { communityAvailable } from "../../community/feeds";
import { onContribChange } from "../../community/uploader";
import * as fd from "../../framedata/framedata";
import { showToast } from "../../frame/toast";
import { characterById } from "../../characters/localCharacters";
import { useLang, useT } from "../../texts/useTexts";
import type { SheetSlotProps } from "../../sheetpage/sheetPageApi";
import { communityClipCount, unadoptClip } from "../adoption";
import { clipsForChar, isAdoptedCopy, newClipId, reorderClips, upsertClip, useClips } from "../clips";
import { ClipsSection, type NewClip } from "./ClipsSection";
import { CommunityClipsPanel } from "./CommunityClipsPanel";
import { XPostHost } from "./XPostView";

function useRosterId(nameEn: string): string {
  const [id, setId] = useState(() => (nameEn ? fd.characterIdByName(nameEn) ?? "" : ""));
  useEffect(() => {
    let live = true;
    if (!nameEn) return setId("");
    void fd.loadRoster().then(() => live && setId(fd.characterIdByName(nameEn) ?? ""), () => {});
    return () => {
      live = false;
    };
  }, [nameEn]);
  return id;
}

export function SheetClipsSlot({ api }: SheetSlotProps) {
  const t = useT();
  const lang = useLang();
  const clips = useClips();
  const charId = String(api.sheet.characterId ?? "");
  const nameEn = String(characterById(charId)?.nameEn ?? "");
  const slug = useRosterId(nameEn);
  const [panel, setPanel] = useState(false);
  const [count, setCount] = useState(0);
  const community = communityAvailable() && slug !== "";

  useEffect(() => {
    if (!community) return;
    let live = true;
    const refresh = () => void communityClipCount(slug, lang).then((n) => live && setCount(n));
    refresh();
    const off = onContribChange("clips", refresh);
    return () => {
      live = false;
      off();
    };
  }, [community, slug, lang]);

  const onAdd = (c: NewClip) =>
    upsertClip({ id: newClipId(), gameId: localGame().id, charId, platform: c.platform, sourceKey: c.sourceKey, url: c.url, ...(c.note ? { note: c.note } : {}), createdAt: new Date().toISOString() });
  const onReorder = (dragged: string, target: string | null, after: boolean) => {
    const mine = clipsForChar(clips, charId);
    const moving = mine.find((c) => c.id === dragged);
    if (!moving) return;
    const group = mine.filter((c) => isAdoptedCopy(c) === isAdoptedCopy(moving));
    for (const c of reorderClips(group, dragged, target, after)) upsertClip(c);
  };
  const onUnadopt = useCallback((srcId: string) => {
    void unadoptClip(srcId);
    showToast(t("sheet.unadoptedClip"));
  }, [t]);

  return (
    <>
      <ClipsSection
        clips={clips}
        charId={charId}
        charSlug={slug}
        accent="var(--sp-role)"
        onAdd={onAdd}
        onReorder={onReorder}
        onUnadopt={onUnadopt}
        onOpenCommunity={community ? () => setPanel(true) : undefined}
        communityCount={count}
        alwaysOpen
      />
      {panel ? <CommunityClipsPanel charSlug={slug} charName={characterDisplay(charId, lang)} onClose={() => setPanel(false)} onUnadopt={onUnadopt} /> : null}
      <XPostHost />
    </>
  );
}
