// React hooks over the frame-data store's loaders.
import { useEffect, useState, useSyncExternalStore } from "react";
import { moveSteps, type MoveStep } from "../store/records";
import { subscribeStore } from "../store/localStore";
import {
  allMovesCached, loadAllMoves, loadHidden, loadMoveDetails, loadMoves, loadNames, loadReadings, loadRoster, loadStanceEnglish, movesShownCached, rosterCached, type RosterEntry,
} from "./framedata";
import type { MoveRecord } from "./types";

export type AllMoves = Array<{ char: RosterEntry; moves: MoveRecord[] }>;

/** Every character's moves once loaded (null while loading). */
export function useAllMoves(enabled = true): AllMoves | null {
  // What is already in is there from the first render, as for one character's list below.
  const [all, setAll] = useState<AllMoves | null>(() => (enabled ? allMovesCached() : null));
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    void Promise.all([loadAllMoves(), loadStanceEnglish(), loadMoveDetails()]).then(([list]) => {
      if (live) setAll(list);
    });
    return () => {
      live = false;
    };
  }, [enabled]);
  return all;
}

export function useCharacterMoves(characterId: string | null): MoveRecord[] | null {
  // A list already in (asked for before the page rendered) is there from the first render, so the
  // page is not drawn once without it and again with it.
  const [moves, setMoves] = useState<{ id: string; list: MoveRecord[] } | null>(() => {
    const list = characterId ? movesShownCached(characterId) : null;
    return list && characterId ? { id: characterId, list } : null;
  });
  useEffect(() => {
    if (!characterId) return;
    const ready = movesShownCached(characterId);
    if (ready) {
      setMoves((m) => (m && m.id === characterId && m.list === ready ? m : { id: characterId, list: ready }));
      return;
    }
    let live = true;
    // The filter reads the names and the hidden ledger: wait for them with the list.
    void Promise.all([loadMoves(characterId), loadNames(), loadHidden(), loadReadings(), loadStanceEnglish(), loadMoveDetails(), loadRoster()]).then(([list]) => {
      if (live) setMoves({ id: characterId, list });
    });
    return () => {
      live = false;
    };
  }, [characterId]);
  return moves && moves.id === characterId ? moves.list : null;
}

export function useRoster(): RosterEntry[] | null {
  const [roster, setRoster] = useState<RosterEntry[] | null>(rosterCached);
  useEffect(() => {
    let live = true;
    void loadRoster().then((r) => live && setRoster(r));
    return () => {
      live = false;
    };
  }, []);
  return roster;
}

/** The user's sidestep levels, re-read on every store change. */
export function useMoveSteps(): Record<string, MoveStep> {
  return useSyncExternalStore(subscribeStore, moveSteps, moveSteps);
}
