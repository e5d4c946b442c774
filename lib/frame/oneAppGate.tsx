// What the TEKKEN 8 build always shows and the Street Fighter 6 build only inside the one-app shell:
// the update prompt, what's-new and the home page's changelog row.
import type { ReactNode } from "react";
import { isOneApp } from "../bridge/sharedStore";
import { currentGameId } from "../game/gameBuild";

export function OneAppGate({ children }: { children: ReactNode }) {
  return currentGameId() === "tekken8" || isOneApp() ? <>{children}</> : null;
}
