// Stance and buff moves: the command prefixes that name a stance or a power-up state.
import { characterOfMove } from "./moveLists";
import { isBuffCode, stanceEntriesOf, stanceName } from "./stanceGlossary";
import type { MoveRecord } from "./types";

export const BUFF_PREFIXES: ReadonlySet<string> = new Set(["H", "R", "SNE", "NWG", "WAR", "STB", "DVK", "GRF", "ORB", "GMC", "LTG"]);
export const POSTURE_PREFIXES: ReadonlySet<string> = new Set(["FC", "hFC", "WS", "ws", "SS", "SSL", "SSR", "R"]);

export function firstPrefix(cmd: string): string | null {
  return /^([A-Za-z][A-Za-z0-9]{0,4})\./.exec(String(cmd ?? "").split(",")[0])?.[1] ?? null;
}

export function laterPrefix(cmd: string): string | null {
  return /[,~:]\s*([A-Za-z][A-Za-z0-9]{0,4})\./.exec(String(cmd ?? ""))?.[1] ?? null;
}

export function isBuffMove(move: Pick<MoveRecord, "id" | "cmd">): boolean {
  const first = firstPrefix(move.cmd);
  if (first && BUFF_PREFIXES.has(first)) return true;
  if (first && !POSTURE_PREFIXES.has(first) && stanceName(first, characterOfMove(move.id)) !== null) return false;
  const later = laterPrefix(move.cmd);
  return later !== null && BUFF_PREFIXES.has(later);
}

export function isStanceMove(move: Pick<MoveRecord, "id" | "cmd">): boolean {
  const charId = characterOfMove(move.id);
  let code = firstPrefix(move.cmd);
  if (code && BUFF_PREFIXES.has(code)) code = firstPrefix(move.cmd.slice(code.length + 1));
  if (code && !POSTURE_PREFIXES.has(code) && stanceName(code, charId) !== null) return true;
  return stanceEntriesOf(move.id).some((e) => !isBuffCode(e.st) && stanceName(e.st, charId) !== null);
}
