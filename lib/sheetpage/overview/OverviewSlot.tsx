// The overview of the character on show, as the sheet page mounts it under its title.
import type { SheetSlotProps } from "../sheetPageApi";
import { CharacterOverview } from "./CharacterOverview";

export function OverviewSlot({ api }: SheetSlotProps) {
  return <CharacterOverview englishName={api.characterName} />;
}
