// The online imports the frame runs for the whole page lifetime: in the Street Fighter 6 build the
// battle-log link, handed the scan-result handler's own-character record and the toast.
import { useEffect } from "react";
import { currentGameId } from "../../lib/game/gameBuild";
import { showToast } from "../../lib/frame/toast";
import { configureBattleLogLink, startBattleLogLink } from "../../lib/imports/battleLogLink";
import { configureImportApply } from "../../lib/imports/applyImport";
import { japaneseName } from "../../lib/characters/rosters";
import { recordSf6MyChar } from "../../lib/scan/sf6Side";
import { getInstallId } from "../../lib/telemetry/installId";
import { cloudSyncSettled } from "../../lib/cloud/cloudSync";
import { fill, lookupText, currentLang } from "../../lib/texts/texts";

export function BattleLogLinkHost() {
  useEffect(() => {
    if (currentGameId() !== "sf6") return;
    configureImportApply({ japaneseName: (en) => japaneseName(en), cloudSettled: (asUser) => cloudSyncSettled(asUser) });
    configureBattleLogLink({
      installationId: getInstallId,
      onOwnCharacter: (rec) => void recordSf6MyChar(rec),
      toastImported: (n) => showToast(fill(lookupText("bbc.imported", currentLang()), { n })),
    });
    return startBattleLogLink();
  }, []);
  return null;
}
