// The features' record lists under the names and the stored-JSON type the store tests write them with
// (they write records of any shape, as older builds and other devices may have).
import { clipRecords } from "../../../lib/clips/clipRecords";
import { comboRecords } from "../../../lib/combos/comboRecords";
import { checkTombstones, clearCheck, drillRecords, listChecks, setCheck } from "../../../lib/practice/practiceRecords";
import { focusRecords } from "../../../lib/sheetpage/focus/focusRecords";
import type { ListKind, ListRecord, StoredListRecord } from "../../../lib/store/recordKinds";

function loose<T extends ListRecord>(kind: ListKind<T>) {
  return {
    list: (): StoredListRecord[] => kind.list() as unknown as StoredListRecord[],
    save: (r: StoredListRecord): void => kind.save(r as unknown as T),
    remove: (id: string): void => kind.remove(id),
    tombstones: () => kind.tombstones(),
  };
}

const drills = loose(drillRecords);
const combos = loose(comboRecords);
const clips = loose(clipRecords);
const focus = loose(focusRecords);

export const { list: listDrills, save: saveDrill, remove: deleteDrill, tombstones: drillTombstones } = drills;
export const { list: listCombos, save: saveCombo, remove: deleteCombo, tombstones: comboTombstones } = combos;
export const { list: listClips, save: saveClip, remove: deleteClip, tombstones: clipTombstones } = clips;
export const { list: listFocusItems, save: saveFocusItem, remove: deleteFocusItem, tombstones: focusTombstones } = focus;
export { checkTombstones, clearCheck, listChecks, setCheck };
export type { StoredListRecord as ListRecord };
