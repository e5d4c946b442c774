// The combo record and its kind: where combos are stored, how they travel in backups and merge.
import type { MoveRef } from "../framedata/types";
import { K } from "../store/keys";
import { defineListKind } from "../store/recordKinds";

export interface ComboStarter {
  id: string;
  name: string;
  cmd: string;
  damage?: number;
}

export interface Combo {
  id: string;
  gameId: string;
  charId: string;
  name?: string;
  starters?: ComboStarter[];
  recipe: string;
  refs?: MoveRef[];
  note?: string;
  order?: number;
  srcId?: string;
  forked?: boolean;
  createdAt: string;
  updatedAt?: string;
}

export const comboRecords = defineListKind<Combo>({
  name: "combos",
  key: K.combos,
  tombstoneKey: K.combosDeleted,
  snapshotField: "combos",
  tombstoneField: "deletedCombos",
  signature: "cb",
  tombstoneSignature: "cbd",
  group: (r) => String(r.charId),
  repair: { characterFields: ["charId"], stamp: true },
  accountData: true,
});
