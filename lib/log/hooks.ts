// Live reads of the local store for the log pages: the records and characters are read again on
// every store change, and "now" moves on at each ten-minute boundary.
import { useEffect, useMemo, useState } from "react";
import { listMatchLogs } from "../matchlog/matchLogStore";
import type { MatchLog } from "../matchlog/types";
import { subscribeStore } from "../store/localStore";
import { opponents, type Opponents } from "../store/opponents";
import { listCharacters, type Character } from "../store/sheets";

export function useStoreRevision(): number {
  const [rev, setRev] = useState(0);
  useEffect(() => subscribeStore(() => setRev((r) => r + 1)), []);
  return rev;
}

export interface LogData {
  records: readonly MatchLog[];
  chars: Character[];
  opps: Opponents;
}

export function useLogData(): LogData {
  const rev = useStoreRevision();
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `rev` is the store revision: the lists are read again when it moves
  return useMemo(() => ({ records: listMatchLogs(), chars: listCharacters(), opps: opponents() }), [rev]);
}

const TEN_MIN = 600_000;

/** The time of the last render that crossed a ten-minute boundary (plus one second). */
export function useTenMinuteNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const wait = TEN_MIN - (now % TEN_MIN) + 1000;
    const timer = setTimeout(() => setNow(Date.now()), wait);
    return () => clearTimeout(timer);
  }, [now]);
  return now;
}
