// Adopting a community item: a read-only copy among the user's own records, registered with the
// community; undoing deletes the copies and withdraws the registration. Each kind (clips, combos,
// practice drills) says how its copy is made, found, saved and deleted; the steps, their order and
// their result are the same for all of them.
import { errorText } from "../bridge/errorText";
import type { MoveRef } from "../framedata/types";
import { trackValue } from "../telemetry/analytics";
import { markAdopted, unmarkAdopted } from "./dataLayer";
import type { RefLike } from "./rows";

/** How adopting, or giving an adoption back, came out. */
export type AdoptOutcome =
  /** The copy was made and the adoption registered. */
  | "adopted"
  /** A copy was held already: nothing changed. */
  | "already"
  /** No copy was made (nothing to copy, no local character for it, or a failure on the way). */
  | "failed"
  /** The copies went and the adoption was withdrawn. */
  | "removed"
  /** The copy was made (or the copies went), but the community did not take the change. */
  | "counted-failed";

export interface AdoptResult {
  outcome: AdoptOutcome;
  /** Null unless something failed: "mark" when the community did not take the change, else the failure's text. */
  error: string | null;
}

export const MARK_FAILED = "mark";

/** The result of an adoption step that threw (for the kinds whose pages want a result either way). */
export const failedWith = (e: unknown): AdoptResult => ({ outcome: "failed", error: errorText(e) });

interface Adoptable {
  id: string;
  srcId?: string;
}

export interface AdoptionKind<R extends Adoptable, I extends { id: string }> {
  /** The community's name of the kind. */
  community: "clip" | "combo" | "practice";
  /** The user's records of the kind as they are stored now. */
  records(): readonly R[];
  /** Whether a record is a copy of a community item; by default, any record with a source id. */
  isCopy?(r: R): boolean;
  /** The copy of a community item; nothing when none can be made. */
  copyFrom(item: I, now?: () => string): Promise<R | undefined>;
  save(r: R): void;
  remove(id: string): void;
  /** The usage event an adoption sends, if any. */
  event?: string;
}

export interface Adoption<R extends Adoptable, I extends { id: string }> {
  /** The local copy of a community item, if the user holds one. */
  copyOf(srcId: string, list?: readonly R[]): R | undefined;
  /** Ids of the community items the user holds copies of. */
  adoptedIds(list?: readonly R[]): Set<string>;
  /** Adds the read-only copy (once per community id) and registers the adoption. */
  adopt(item: I, now?: () => string): Promise<AdoptResult>;
  /** Deletes every copy of the community item and withdraws the adoption. */
  unadopt(srcId: string): Promise<AdoptResult>;
  /** Deletes a record; an adopted copy's registration is withdrawn with it. */
  deleteWithAdoption(r: R): Promise<void>;
}

const result = (outcome: AdoptOutcome, error: string | null = null): AdoptResult => ({ outcome, error });

export function adoptionOf<R extends Adoptable, I extends { id: string }>(kind: AdoptionKind<R, I>): Adoption<R, I> {
  const isCopy = (r: R): boolean => (kind.isCopy ? kind.isCopy(r) : typeof r.srcId === "string" && r.srcId !== "");
  const copyOf = (srcId: string, list: readonly R[] = kind.records()): R | undefined => list.find((r) => r.srcId === srcId && isCopy(r));
  return {
    copyOf,
    adoptedIds: (list = kind.records()) => new Set(list.flatMap((r) => (isCopy(r) && r.srcId ? [r.srcId] : []))),
    async adopt(item, now) {
      if (copyOf(item.id)) return result("already");
      const copy = await kind.copyFrom(item, now);
      if (!copy) return result("failed");
      // Another adoption of the same item may have finished while the copy was being made.
      if (copyOf(item.id)) return result("already");
      kind.save(copy);
      if (kind.event) trackValue(kind.event);
      return (await markAdopted(item.id, kind.community)) ? result("adopted") : result("counted-failed", MARK_FAILED);
    },
    async unadopt(srcId) {
      for (const r of kind.records()) if (r.srcId === srcId && isCopy(r)) kind.remove(r.id);
      return (await unmarkAdopted(srcId)) ? result("removed") : result("counted-failed", MARK_FAILED);
    },
    async deleteWithAdoption(r) {
      kind.remove(r.id);
      if (isCopy(r) && r.srcId) await unmarkAdopted(r.srcId);
    },
  };
}

/** A community row's move references as the copy keeps them: those with an id and a name. */
export const moveRefsOf = (refs: readonly RefLike[]): MoveRef[] =>
  refs
    .filter((r) => typeof r.id === "string" && typeof r.name === "string" && r.name !== "")
    .map((r) => {
      const ref: MoveRef = { id: r.id as string, name: r.name };
      if (typeof r.cmd === "string") ref.cmd = r.cmd;
      if (r.side === "your" || r.side === "opp") ref.side = r.side;
      if (r.show === "cmd" || r.show === "name") ref.show = r.show;
      return ref;
    });
