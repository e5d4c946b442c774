// The rules every reader shares for the move references a user text keeps beside it.
import type { MoveRef } from "./types";

/** Keeps a ref only while its name is non-empty and occurs in the text. */
export function pruneRefs(text: string, refs: readonly MoveRef[] | null | undefined): MoveRef[] {
  if (!Array.isArray(refs)) return [];
  return refs.filter((r) => r && typeof r.name === "string" && r.name !== "" && text.includes(r.name));
}

/** Adds a ref unless one with the same id and name is already there. */
export function addRef(refs: readonly MoveRef[], ref: MoveRef): MoveRef[] {
  if (refs.some((r) => r.id === ref.id && r.name === ref.name)) return refs.slice();
  return [...refs, ref];
}

export type RefSegment = { kind: "text"; text: string; start: number } | { kind: "ref"; text: string; start: number; ref: MoveRef };

/**
 * Splits a text into plain runs and ref occurrences. The n-th occurrence of a name goes to the n-th ref
 * of that name; further occurrences go to the last one. Longer names win where occurrences overlap.
 */
export function renderRefs(text: string, refs: readonly MoveRef[] | null | undefined): RefSegment[] {
  const byName = new Map<string, MoveRef[]>();
  for (const r of pruneRefs(text, refs)) {
    const list = byName.get(r.name) ?? [];
    list.push(r);
    byName.set(r.name, list);
  }
  const names = [...byName.keys()].sort((a, b) => b.length - a.length);
  const used = new Map<string, number>();
  const out: RefSegment[] = [];
  let plainStart = 0;
  let i = 0;
  while (i < text.length) {
    const name = names.find((n) => text.startsWith(n, i));
    if (!name) {
      i++;
      continue;
    }
    if (i > plainStart) out.push({ kind: "text", text: text.slice(plainStart, i), start: plainStart });
    const list = byName.get(name) as MoveRef[];
    const n = used.get(name) ?? 0;
    used.set(name, n + 1);
    out.push({ kind: "ref", text: name, start: i, ref: list[Math.min(n, list.length - 1)] });
    i += name.length;
    plainStart = i;
  }
  if (plainStart < text.length) out.push({ kind: "text", text: text.slice(plainStart), start: plainStart });
  return out;
}

/** A caret strictly inside a ref occurrence moves to the nearer end of it, ties to the start. */
export function snapCaret(text: string, refs: readonly MoveRef[] | null | undefined, caret: number): number {
  for (const seg of renderRefs(text, refs)) {
    if (seg.kind !== "ref") continue;
    const end = seg.start + seg.text.length;
    if (caret > seg.start && caret < end) return caret - seg.start <= end - caret ? seg.start : end;
  }
  return caret;
}
