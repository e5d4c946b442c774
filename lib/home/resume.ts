// The resume step of the home page's runtime: decides once per page load (and, through the session
// flag, once per window session) and replaces the location when the decision names a page.
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { nowMs, readSettings } from "../store/localStore";
import type { Character, Sheet } from "../store/sheets";
import { RESUMED_FLAG } from "../frame/routeEffects";
import { resumeDecision } from "./homeRules";

function session(): Storage | null {
  try {
    return typeof sessionStorage === "undefined" ? null : sessionStorage;
  } catch {
    return null;
  }
}

// The decision of this page load: undefined until made, then the address to go to or null.
let decided: string | null | undefined;

function decide(sheets: readonly Sheet[], chars: readonly Character[]): string | null {
  if (decided !== undefined) return decided;
  const store = session();
  let flag: string | null = null;
  try {
    flag = store ? store.getItem(RESUMED_FLAG) : "1";
  } catch {
    flag = "1";
  }
  const settings = readSettings();
  const sheetCharacter = new Map<string, string>();
  for (const s of sheets) if (typeof s.characterId === "string" && s.characterId) sheetCharacter.set(s.id, s.characterId);
  const d = resumeDecision({
    flag,
    lastRoute: settings.lastRoute,
    lastMatchup: settings.lastMatchup,
    sheetIds: new Set(sheets.map((s) => s.id)),
    sheetCharacter,
    characterIds: new Set(chars.map((c) => c.id)),
    now: nowMs(),
  });
  if (d.setFlag) {
    try {
      store?.setItem(RESUMED_FLAG, "1");
    } catch {
      // without session storage the page simply stays
    }
  }
  decided = d.to;
  return decided;
}

/** True while the page is about to be replaced by the resumed one. */
export function useResume(sheets: readonly Sheet[], chars: readonly Character[]): boolean {
  const navigate = useNavigate();
  const [to] = useState(() => decide(sheets, chars));
  const done = useRef(false);
  useEffect(() => {
    if (to === null || done.current) return;
    done.current = true;
    decided = null;
    navigate(to, { replace: true });
  }, [to, navigate]);
  return to !== null;
}

/** Tests start each case as a fresh page load. */
export function resetResumeForTests(): void {
  decided = undefined;
}
