// The sheet page's quick-check, matchup-note and player-note sections on the live stored sheet,
// and the focus character following the page's own sheet.

import { useEffect, useState } from "react";
import * as fd from "../../framedata/framedata";
import { characterById, characterDisplay } from "../../characters/localCharacters";
import { tabOfCard } from "../../sheets/labels";
import { patchSettings, readSettings } from "../../store/localStore";
import type { Sheet } from "../../store/sheets";
import { useLang } from "../../texts/useTexts";
import { MatchupNotesBand } from "../matchup/MatchupNotesBand";
import { PlayerNotesSection } from "../playernotes/PlayerNotesSection";
import { useStoredSheets } from "../../store/hooks";
import { QuickCheckBand } from "./QuickCheckBand";
import type { SheetSlotProps } from "../sheetPageApi";

const useLiveSheet = (id: string | undefined): Sheet | null => {
  const sheets = useStoredSheets();
  return id ? sheets.find((s) => s.id === id) ?? null : null;
};

export function QuickCheckSlot({ sheetId, role }: { sheetId: string | undefined; role: "your" | "opponent" }) {
  const sheet = useLiveSheet(sheetId);
  const slug = useCharacterSlug(sheet);
  if (!sheet) return null;
  const tabOf = (cardId: string) => tabOfCard((sheet.cards ?? []).find((c) => c.id === cardId) ?? {});
  return <QuickCheckBand sheet={sheet} role={role} tabOf={tabOf} slug={slug} />;
}

/** The community key of the sheet's character: its roster id once the roster is loaded. */
export function useCharacterSlug(sheet: Pick<Sheet, "characterId"> | null): string {
  const nameEn = String(characterById(sheet?.characterId)?.nameEn ?? "");
  const [slug, setSlug] = useState(() => (nameEn ? fd.characterIdByName(nameEn) ?? "" : ""));
  useEffect(() => {
    let live = true;
    if (!nameEn) return;
    void fd.loadRoster().then(() => live && setSlug(fd.characterIdByName(nameEn) ?? ""), () => {});
    return () => {
      live = false;
    };
  }, [nameEn]);
  return slug || nameEn.toLowerCase().replace(/[^a-z0-9]/g, "");
}

export function MatchupNotesSlot({ sheetId }: { sheetId: string | undefined }) {
  const sheet = useLiveSheet(sheetId);
  const slug = useCharacterSlug(sheet);
  if (!sheet) return null;
  return <MatchupNotesBand sheet={sheet} slug={slug} />;
}

export function PlayerNotesSlot({ sheetId, role }: { sheetId: string | undefined; role: "your" | "opponent" }) {
  const lang = useLang();
  const sheet = useLiveSheet(sheetId);
  if (!sheet || role !== "opponent") return null;
  const nameEn = String(characterById(sheet.characterId)?.nameEn ?? "");
  return <PlayerNotesSection sheet={sheet} charNameEn={nameEn} charLabel={characterDisplay(sheet.characterId, lang)} />;
}

/** My Focus shows the character of the page's own sheet. */
export function FocusCharFollow({ yourCharId }: { yourCharId: string | undefined }) {
  useEffect(() => {
    if (yourCharId && readSettings().focusCharId !== yourCharId) patchSettings({ focusCharId: yourCharId });
  }, [yourCharId]);
  return null;
}

// The same sections in the sheet page's slot form (props: the page api).
export const QuickCheckSection = ({ api }: SheetSlotProps) => <QuickCheckSlot sheetId={api.sheet.id} role={api.role} />;
export const MatchupNotesSection = ({ api }: SheetSlotProps) => <MatchupNotesSlot sheetId={api.sheet.id} />;
export const PlayerNotesSheetSection = ({ api }: SheetSlotProps) => <PlayerNotesSlot sheetId={api.sheet.id} role={api.role} />;
export const FocusFollowLayer = ({ api }: SheetSlotProps) => <FocusCharFollow yourCharId={api.yourSheet.characterId} />;
