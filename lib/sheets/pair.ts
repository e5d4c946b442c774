// Which two sheets a request shows, and in which role the page starts.

import type { Sheet } from "../store/sheets";
import type { SheetRole } from "./seeding";

export interface PairRequest {
  id?: string | null;
  your?: string | null;
  opp?: string | null;
  tab?: string | null;
}

export interface ResolvedPair {
  notFound: boolean;
  yourSheet: Sheet | null;
  oppSheet: Sheet | null;
  activeRole: SheetRole;
}

/** The last character of each role, and the pair shown last (`lastMatchup`, sheet ids). */
export type LastChars = { your?: string; opponent?: string; matchup?: PairRequest };

/** A missing side: the role's last character of the same game, else another sheet of it, else the found one. */
function fillSide(found: Sheet, role: SheetRole, sheets: readonly Sheet[], last: LastChars): Sheet {
  const same = sheets.filter((s) => s.gameId === found.gameId);
  const want = last[role];
  return (
    (want ? same.find((s) => s.characterId === want) : undefined) ??
    same.find((s) => s.id !== found.id) ??
    found
  );
}

export function resolvePair(req: PairRequest, sheets: readonly Sheet[], last: LastChars = {}): ResolvedPair {
  const activeRole: SheetRole = req.tab === "your" ? "your" : "opponent";
  const byId = (id: string | null | undefined) => (id ? sheets.find((s) => s.id === id) ?? null : null);
  if (req.your && req.opp) {
    const your = byId(req.your);
    const opp = byId(req.opp);
    if (!your && !opp) return { notFound: true, yourSheet: null, oppSheet: null, activeRole };
    return {
      notFound: false,
      yourSheet: your ?? fillSide(opp!, "your", sheets, last),
      oppSheet: opp ?? fillSide(your!, "opponent", sheets, last),
      activeRole,
    };
  }
  const id = req.id ?? req.your ?? req.opp;
  if (id) {
    const found = byId(id);
    if (!found) return { notFound: true, yourSheet: null, oppSheet: null, activeRole };
    const role: SheetRole = req.id ? activeRole : req.your ? "your" : "opponent";
    return role === "your"
      ? { notFound: false, yourSheet: found, oppSheet: fillSide(found, "opponent", sheets, last), activeRole }
      : { notFound: false, yourSheet: fillSide(found, "your", sheets, last), oppSheet: found, activeRole };
  }
  return bareAddress(sheets, last, activeRole);
}

/**
 * An address without a pair reopens the pair shown last while its sheets exist; else the user's
 * own character takes the `your` side, so the first two stored sheets never swap the roles.
 */
function bareAddress(sheets: readonly Sheet[], last: LastChars, activeRole: SheetRole): ResolvedPair {
  const m = last.matchup;
  const has = (id: string | null | undefined) => !!id && sheets.some((s) => s.id === id);
  if (m && (has(m.id) || (has(m.your) && has(m.opp)))) {
    return resolvePair(has(m.id) ? { id: m.id, tab: m.tab } : { your: m.your, opp: m.opp, tab: m.tab }, sheets, { your: last.your, opponent: last.opponent });
  }
  const own = last.your ? sheets.find((s) => s.characterId === last.your) : undefined;
  if (own) return { notFound: false, yourSheet: own, oppSheet: fillSide(own, "opponent", sheets, last), activeRole };
  return { notFound: false, yourSheet: sheets[0] ?? null, oppSheet: sheets[1] ?? sheets[0] ?? null, activeRole };
}
