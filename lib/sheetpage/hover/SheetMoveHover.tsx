// The move hover of the sheet page: the delegated hover on the page root, looking in the active
// character's moves first, with "add to card" into the sheet.

import { moveSearchLabel } from "../../framedata/search";
import { useLang, useT } from "../../texts/useTexts";
import type { SheetSlotProps } from "../sheetPageApi";
import { MoveRefHover } from "./MoveRefHover";

export function SheetMoveHover({ api }: SheetSlotProps) {
  const t = useT();
  const lang = useLang();
  return (
    <MoveRefHover
      root={api.root}
      moves={api.moves}
      addLabel={t("hover.addToCard")}
      onAddToCard={(m) => api.addMoveToCard({ id: m.id, cmd: m.cmd, text: moveSearchLabel(m, lang) || m.cmd })}
    />
  );
}
