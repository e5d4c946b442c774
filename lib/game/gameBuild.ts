// The build-time game: set by the bundler per export, "tekken8" when absent (tests, dev tools).
declare const __TORAVEL_GAME_BUILD__: string | undefined;

export type GameId = "tekken8" | "sf6";
export interface GameRow {
  id: GameId;
  name: string;
  dataDir: string;
}

export const GAMES: readonly GameRow[] = [
  { id: "tekken8", name: "Tekken 8", dataDir: "t8" },
  { id: "sf6", name: "Street Fighter 6", dataDir: "sf6" },
];

function buildSetting(): string {
  return typeof __TORAVEL_GAME_BUILD__ === "string" ? __TORAVEL_GAME_BUILD__ : "tekken8";
}

export function gameIdFromSetting(setting: string | undefined): GameId {
  return setting === "sf6" ? "sf6" : "tekken8";
}

export function currentGameId(): GameId {
  return gameIdFromSetting(buildSetting());
}

export function currentGame(): GameRow {
  return GAMES.find((g) => g.id === currentGameId()) ?? GAMES[0];
}

export function isTekken8(): boolean {
  return currentGameId() === "tekken8";
}

export function frameDataFolder(): string {
  return "/framedata/" + currentGame().dataDir;
}
