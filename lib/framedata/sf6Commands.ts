// Street Fighter 6 commands: the modern control type's command of each move, looked up by the
// classic command, and both written for display.

const byCharacter = new Map<string, Map<string, string | null>>();
const byMove = new Map<string, { cmd: string; cmdM: string }>();

export function resetModernCommands(): void {
  byCharacter.clear();
  byMove.clear();
}

/** Records a character's modern commands; one command with two modern forms becomes ambiguous (null). */
export function registerModernCommands(characterId: string, moves: ReadonlyArray<{ id: string; cmd: string; cmdM?: string }>): void {
  const table = new Map<string, string | null>();
  for (const m of moves) {
    if (typeof m.cmdM !== "string") continue;
    byMove.set(m.id, { cmd: m.cmd, cmdM: m.cmdM });
    if (!table.has(m.cmd)) table.set(m.cmd, m.cmdM);
    else if (table.get(m.cmd) !== m.cmdM) table.set(m.cmd, null);
  }
  byCharacter.set(characterId.toLowerCase(), table);
}

/** The modern command of a classic one, or undefined when unknown or ambiguous. */
export function modernCommand(cmd: string, characterId?: string | null, moveId?: string | null): string | undefined {
  if (moveId) {
    const own = byMove.get(moveId);
    if (own && own.cmd === cmd) return own.cmdM;
  }
  if (characterId) {
    const v = byCharacter.get(characterId.toLowerCase())?.get(cmd);
    return v === null ? undefined : v;
  }
  let agreed: string | undefined;
  for (const table of byCharacter.values()) {
    if (!table.has(cmd)) continue;
    const v = table.get(cmd);
    if (v === null || (agreed !== undefined && agreed !== v)) return undefined;
    agreed = v;
  }
  return agreed;
}

export function modernText(cmdM: string, lang: string): string {
  const s = String(cmdM ?? "");
  if (lang !== "ja") return s.replace(/\(hold\)/gi, " (hold)");
  return s
    .replace(/\(hold\)/gi, "ホールド")
    .replace(/THROW/g, "投げ")
    .replace(/ATK/g, "攻撃")
    .replace(/(?<![A-Z])L(?![A-Z])/g, "弱")
    .replace(/(?<![A-Z])M(?![A-Z])/g, "中")
    .replace(/(?<![A-Z])H(?![A-Z])/g, "強");
}

/** The classic command in the Japanese button names (弱P … 強K). */
export function classicText(cmd: string): string {
  return String(cmd ?? "").replace(/([LMH])([PK])/g, (_m, s: string, b: string) => ({ L: "弱", M: "中", H: "強" })[s as "L"] + b);
}
