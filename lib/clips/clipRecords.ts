// The clip record and its kind: where clips are stored, how they travel in backups and merge.
import { K } from "../store/keys";
import { defineListKind, type ListRecord } from "../store/recordKinds";
import type { ClipPlatform } from "./clipLinks";

export interface Clip extends ListRecord {
  id: string;
  gameId: string;
  charId: string;
  platform: ClipPlatform;
  sourceKey: string;
  url: string;
  note?: string;
  title?: string;
  srcAuthor?: string;
  srcId?: string;
  order?: number;
  createdAt: string;
  updatedAt?: string;
}

export const clipRecords = defineListKind<Clip>({
  name: "clips",
  key: K.clips,
  tombstoneKey: K.clipsDeleted,
  snapshotField: "clips",
  tombstoneField: "deletedClips",
  signature: "cl",
  tombstoneSignature: "cld",
  group: (r) => String(r.charId),
  repair: { characterFields: ["charId"], stamp: true },
  accountData: true,
});
