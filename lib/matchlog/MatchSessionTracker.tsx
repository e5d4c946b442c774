// Mount point of the match-session tracker in the application frame: renders nothing, runs the
// tracker while mounted.
import { useEffect } from "react";
import { startMatchSessionTracker } from "./tracker";

export function MatchSessionTracker({ gameId }: { gameId?: () => string | undefined }) {
  useEffect(() => startMatchSessionTracker(gameId), [gameId]);
  return null;
}
