// The reflection-tag section of /log and of one opponent on /log/opponents: the radar of the four
// groups beside the selected group's tags, and under a selected tag the opponents it was set against.
import { useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { groupShares, opponentsByTag, summarize, tagWeights } from "../matchlog/stats";
import { cardLabelOfTag, groupDefKey, groupHintKey, groupNameKey, TAG_GROUP_OF, tagHintKey, tagLabelKey, type TagGroup } from "../matchlog/tags";
import type { MatchLog } from "../matchlog/types";
import type { Character } from "../store/sheets";
import { countText, fill, translateStoredLabel } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { characterDisplay, localGame } from "../characters/localCharacters";
import { Radar, SummaryText, WinRate } from "./LogParts";
import { opponentSheetHref } from "./sheetAdapter";

const TAG_CHARS_SHOWN = 4;

/** The card label for display; the Japanese label while a translation is missing. */
function cardLabelText(label: string, lang: Parameters<typeof translateStoredLabel>[1]): string {
  const text = translateStoredLabel(label, lang);
  return text.startsWith("cardlabel.") ? label : text;
}
const TAGS_SHOWN = 8;

export function TagSection({ records, chars, oneOpponent }: { records: readonly MatchLog[]; chars: readonly Character[]; oneOpponent?: string }) {
  const t = useT();
  const lang = useLang();
  const navigate = useNavigate();
  const [pickedGroup, setPickedGroup] = useState<TagGroup | null>(null);
  const [pickedTag, setPickedTag] = useState<string | null>(null);
  const [allTags, setAllTags] = useState(false);
  const shares = useMemo(() => groupShares(records), [records]);
  const weights = useMemo(() => tagWeights(records), [records]);
  const counts = Object.fromEntries(shares.map((s) => [s.group, s.matches])) as Record<TagGroup, number>;
  let topGroup: TagGroup = "knowledge";
  let topN = 0;
  for (const s of shares) if (s.matches > topN) { topGroup = s.group; topN = s.matches; }
  const group = pickedGroup ?? topGroup;
  const groupTags = weights.filter((w) => TAG_GROUP_OF.get(w.id) === group);
  const tag = pickedTag && groupTags.some((w) => w.id === pickedTag) ? pickedTag : groupTags[0]?.id ?? null;
  const groupRecords = useMemo(
    () => records.filter((r) => (r.tags ?? []).some((id) => TAG_GROUP_OF.get(id) === group)),
    [records, group],
  );
  const groupSummary = summarize(groupRecords);
  const tagChars = useMemo(() => (tag ? opponentsByTag(records as MatchLog[], tag) : []), [records, tag]);
  const shownTags = allTags ? groupTags : groupTags.slice(0, TAGS_SHOWN);

  const openFor = async (charId: string, tagId: string) => {
    const g = TAG_GROUP_OF.get(tagId);
    if (g === "condition") return;
    const card = cardLabelOfTag(tagId);
    navigate(await opponentSheetHref(localGame().id, charId, g === "judgement" ? { notes: true } : card ? { card } : undefined));
  };
  const actionText = (tagId: string): string | null => {
    const g = TAG_GROUP_OF.get(tagId);
    if (g === "condition") return null;
    if (g === "judgement") return t("logpage.openNotes");
    const card = cardLabelOfTag(tagId);
    if (card) return fill(t("logpage.openCard"), { label: cardLabelText(card, lang) });
    return t("logpage.openSheet");
  };

  if (weights.length === 0) {
    return <div className="lg-empty">{t("logpage.noTags")}</div>;
  }
  return (
    <div className="lg-radar-wrap" data-testid="tag-section">
      <Radar
        counts={counts}
        selected={group}
        onSelect={(g) => {
          setPickedGroup(g);
          setPickedTag(null);
          setAllTags(false);
        }}
      />
      <div style={{ minWidth: 0 }}>
        <div className="lg-group-head">
          <h3 data-testid="group-name">{t(groupNameKey(group))}</h3>
          <span className="lg-group-def">{t(groupDefKey(group))}</span>
          <span className="lg-group-stats">
            <span>{countText(groupSummary.total, "logpage.nMatches", "logpage.nMatchOne", lang)}</span>
            <SummaryText s={groupSummary} />
            <WinRate rate={groupSummary.winRate} />
          </span>
        </div>
        <div className="lg-group-hint" style={{ marginBottom: 10 }}>{t(groupHintKey(group))}</div>
        {groupTags.length === 0 ? (
          <div className="lg-empty">{t("logpage.noTagsInGroup")}</div>
        ) : (
          <div className="lg-taglist">
            {shownTags.map((w) => (
              <button key={w.id} type="button" className="lg-tag" aria-pressed={w.id === tag} title={t(tagHintKey(w.id))} onClick={() => setPickedTag(w.id)} data-tag={w.id}>
                {t(tagLabelKey(w.id))}
                <span className="lg-tag-count">
                  {w.matches}/{records.length}
                </span>
              </button>
            ))}
            {!allTags && groupTags.length > TAGS_SHOWN ? (
              <button type="button" className="lg-tag" onClick={() => setAllTags(true)}>
                +{groupTags.length - TAGS_SHOWN}
              </button>
            ) : null}
          </div>
        )}
        {tag && !oneOpponent ? (
          <div className="lg-tagchars" data-testid="tag-chars">
            <div style={{ fontWeight: 700 }}>{fill(t("logpage.tagCharsHead"), { tag: t(tagLabelKey(tag)) })}</div>
            {tagChars.slice(0, TAG_CHARS_SHOWN).map((row) => {
              const action = actionText(tag);
              return (
                <div key={row.charId} className="lg-tagchar">
                  <span className="lg-tagchar-name">{characterDisplay(row.charId, lang, chars)}</span>
                  <span className="lg-muted">
                    {row.matches}/{row.total} {t("logpage.matchesLabel")}
                  </span>
                  {action ? (
                    <button type="button" className="lg-link" onClick={() => void openFor(row.charId, tag)}>
                      {action}
                    </button>
                  ) : null}
                </div>
              );
            })}
            {tagChars.length > TAG_CHARS_SHOWN ? <div className="lg-muted">{countText(tagChars.length - TAG_CHARS_SHOWN, "logpage.tagCharsMore", "logpage.tagCharsMoreOne", lang)}</div> : null}
          </div>
        ) : null}
        {tag && oneOpponent && actionText(tag) ? (
          <button type="button" className="lg-link" onClick={() => void openFor(oneOpponent, tag)} data-testid="tag-open">
            {actionText(tag)}
          </button>
        ) : null}
      </div>
    </div>
  );
}
