// The kind of the My Focus items: where they are stored, how they travel in backups and merge.
import { K } from "../../store/keys";
import { defineListKind } from "../../store/recordKinds";
import type { FocusItem } from "./focusRules";

export const focusRecords = defineListKind<FocusItem>({
  name: "focusItems",
  key: K.focus,
  tombstoneKey: K.focusDeleted,
  snapshotField: "focusItems",
  tombstoneField: "deletedFocusItems",
  signature: "f",
  tombstoneSignature: "fd",
  group: (r) => (r.charId == null ? "" : String(r.charId)),
  repair: { characterFields: ["charId"], stamp: true },
  accountData: true,
});

export const saveFocusItem = focusRecords.save;
export const deleteFocusItem = focusRecords.remove;
