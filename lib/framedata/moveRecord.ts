// A move row as the pages use it: every field present, whatever the frame-data file left out.
import { isObject } from "./dataSource";
import type { MoveRecord } from "./types";

export const text = (v: unknown): string => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const intOrNull = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? Math.trunc(v) : null);

/** A row as the pages use it: every field present, whatever the file left out. */
export function toMoveRecord(raw: Record<string, unknown>): MoveRecord {
  const tags: Record<string, string> = {};
  if (isObject(raw.tags)) for (const [k, v] of Object.entries(raw.tags)) tags[k] = text(v);
  const rec: MoveRecord = {
    ...(raw as object),
    id: text(raw.id),
    num: intOrNull(raw.num),
    cmd: text(raw.cmd),
    name: text(raw.name),
    lvl: text(raw.lvl),
    dmg: text(raw.dmg),
    su: text(raw.su),
    suF: intOrNull(raw.suF),
    blk: text(raw.blk),
    blkF: intOrNull(raw.blkF),
    hit: text(raw.hit),
    ch: text(raw.ch),
    rec: text(raw.rec),
    tags,
    notes: text(raw.notes),
    video: text(raw.video),
  };
  return rec;
}
