// The community parts of the matchup notes band: the button with the number of other players'
// notes on this character, their list with adopt / un-adopt, and the suggestions strip of the most
// adopted notes until the user has dealt with them.

import { useEffect, useState } from "react";
import { adoptCommunityNote, ADOPT_REASON_KEYS, unmarkAdopted } from "../../community/dataLayer";
import { communityEnv } from "../../community/env";
import type { FeedItem } from "../../community/rows";
import { showToast } from "../../frame/toast";
import { FoldedText } from "../../moveref/pages/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { trackEvent } from "../../telemetry/analytics";
import { adoptMatchupNote, unadoptMatchupNote, type AdoptedNote } from "../../store/records";
import { useT } from "../../texts/useTexts";
import {
  cachedTopNotes,
  communityConfigured,
  communityMatchupCount,
  communityMatchupNotes,
  oncePerSession,
  readSuggest,
  refreshTopNotes,
  suggestionsShown,
  suggestKeys,
  writeSuggest,
  type TopNote,
} from "../focus/communityData";
import { CommunityAdoptList, CommunityButton, useCommunityCount } from "../focus/CommunityParts";

type Adoptable = Pick<FeedItem, "id" | "text" | "refs" | "author" | "updatedAt">;

/** Adopts a community matchup note into the character's adopted copies; answers the failure text key, if any. */
async function adopt(slug: string, item: Adoptable): Promise<string | null> {
  const lang = communityEnv().lang();
  const r = await adoptCommunityNote(item.id, "matchup", lang, (copy) => {
    const note: AdoptedNote = { id: item.id, text: copy.text, srcUpdatedAt: item.updatedAt };
    if (copy.refs) note.refs = copy.refs;
    if (copy.translation) note.translation = copy.translation;
    if (item.author) note.author = item.author;
    adoptMatchupNote(slug, note);
  });
  return r.ok ? null : ADOPT_REASON_KEYS[r.reason];
}

async function unadopt(slug: string, id: string): Promise<void> {
  unadoptMatchupNote(slug, id);
  await unmarkAdopted(id);
}

export function MatchupCommunityButton({ slug, adopted }: { slug: string; adopted: readonly AdoptedNote[] }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const count = useCommunityCount(() => communityMatchupCount(slug), [slug, communityEnv().lang()]);
  if (count === undefined || !slug) return null;
  return (
    <span className="cm-anchor">
      <CommunityButton label={t("matchup.seeCommunity")} count={count.count} onClick={() => setOpen(!open)} testId="community-notes-open" />
      {open ? <MatchupCommunityList slug={slug} adopted={adopted} onClose={() => setOpen(false)} /> : null}
    </span>
  );
}

function MatchupCommunityList({ slug, adopted, onClose }: { slug: string; adopted: readonly AdoptedNote[]; onClose: () => void }) {
  const t = useT();
  const mine = new Set(adopted.map((a) => a.id));
  const toggle = async (item: FeedItem, on: boolean): Promise<number> => {
    if (on) {
      await unadopt(slug, item.id);
      showToast(t("sheet.unadoptedMatchup"));
      return -1;
    }
    const failed = await adopt(slug, item);
    if (failed) {
      showToast(t(failed));
      return 0;
    }
    showToast(t("sheet.adoptedMatchup"));
    return 1;
  };
  return (
    <CommunityAdoptList
      title={t("matchup.communityTitle")}
      testId="community-notes"
      onClose={onClose}
      load={() => communityMatchupNotes(slug, 30)}
      loadKey={slug}
      emptyText={t("matchup.communityEmpty")}
      ids={{ row: "community-note-row", adopt: "community-note-adopt", by: "community-by" }}
      body={(item) => <FoldedText value={{ text: item.text ?? "", refs: item.refs as MoveRef[] }} lines={4} />}
      isOn={(item) => mine.has(item.id)}
      tip={(on) => t(on ? "notes.unadoptTip" : "notes.adoptTip")}
      unavailable={(item) => !!item.translationBroken}
      toggle={toggle}
    />
  );
}

/** The most adopted community notes below the band, while the user has none or saw them before. */
export function MatchupSuggestions({ slug, empty, adopted }: { slug: string; empty: boolean; adopted: readonly AdoptedNote[] }) {
  const t = useT();
  const lang = communityEnv().lang();
  const configured = communityConfigured();
  const [top, setTop] = useState<TopNote[]>(() => cachedTopNotes(slug, lang));
  const [, bump] = useState(0);
  useEffect(() => {
    if (!configured || !slug) return;
    let live = true;
    setTop(cachedTopNotes(slug, lang));
    void refreshTopNotes(slug).then((list) => live && list && setTop(list));
    return () => {
      live = false;
    };
  }, [configured, slug, lang]);
  const states = readSuggest();
  const have = new Set(adopted.map((a) => a.id));
  const shown = configured && !!slug && suggestionsShown(states[suggestKeys.notes(slug)], empty);
  const visible = shown ? top.filter((x) => states[suggestKeys.notesItem(slug, x.id)] !== "done" && !have.has(x.id)) : [];
  const any = visible.length > 0;
  useEffect(() => {
    if (!any) return;
    writeSuggest(suggestKeys.notes(slug), "open");
    if (oncePerSession("matchup_suggest_view:" + slug)) trackEvent("matchup_suggest_view");
  }, [any, slug]);
  if (!any) return null;
  const dismiss = (x: TopNote) => {
    writeSuggest(suggestKeys.notesItem(slug, x.id), "done");
    if (visible.length === 1) writeSuggest(suggestKeys.notes(slug), "done");
    trackEvent("matchup_suggest_dismissed");
    bump((n) => n + 1);
  };
  return (
    <ul className="cm-suggest cm-suggest-notes" data-testid="notes-suggestions">
      {visible.map((x) => (
        <li key={x.id} className="cm-suggest-item" data-testid="notes-suggestion">
          <button
            type="button"
            className="cm-suggest-body"
            onClick={() =>
              void adopt(slug, { id: x.id, text: x.text, refs: x.refs, author: x.author, updatedAt: x.updatedAt }).then((failed) => failed && showToast(t(failed)))
            }
          >
            <span className="cm-plus" aria-hidden>
              ＋
            </span>
            <FoldedText value={{ text: x.text, refs: x.refs as MoveRef[] }} lines={3} />
          </button>
          <button type="button" className="cm-x" title={t("qc.suggestHideTip")} aria-label={t("qc.suggestHideTip")} data-testid="notes-suggestion-hide" onClick={() => dismiss(x)}>
            ✕
          </button>
        </li>
      ))}
    </ul>
  );
}
