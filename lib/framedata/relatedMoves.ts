// Moves related to a move: its stages, variants, same-named moves and transitions, found over a
// graph built once from the resolved names.
import { isSf6Data, onFrameDataReset } from "./dataSource";
import { EMPTY_TRANSITIONS, resolvedNames, transitions } from "./loaders";
import { characterOfMove, movesCached, rosterCached } from "./moveLists";
import type { ResolvedName, WavuId } from "./types";

type EdgeKind = "free" | "chain" | "name";
interface Edge {
  to: WavuId;
  kind: EdgeKind;
  dir: number;
}

const POWER_UP_PREFIXES: Readonly<Record<string, string>> = {
  bryan: "SNE", asuka: "NWG", heihachi: "WAR", claudio: "STB", kazuya: "DVK", fahkumram: "GRF", zafina: "ORB",
  "jack-8": "GMC", leo: "LTG",
};
const STAGE_RELS: ReadonlySet<string> = new Set(["stop", "ext", "hold", "heat", "cancel", "transition"]);

let graph: Map<WavuId, Edge[]> | null = null;
onFrameDataReset(() => {
  graph = null;
});

function commandOfKey(key: WavuId): string {
  const owner = characterOfMove(key);
  const entry = rosterCached()?.find((c) => c.id === owner);
  return entry ? key.slice(entry.wavuName.length + 1) : key.slice(key.indexOf("-") + 1);
}

const segmentCount = (key: WavuId) => commandOfKey(key).split(/[,:]/).length;

function buildGraph(entries: Record<WavuId, ResolvedName>, groups: Map<string, WavuId[]>): Map<WavuId, Edge[]> {
  const g = new Map<WavuId, Edge[]>();
  const add = (a: WavuId, b: WavuId, kind: EdgeKind, dir = 0) => {
    if (a === b) return;
    g.set(a, [...(g.get(a) ?? []), { to: b, kind, dir }]);
    g.set(b, [...(g.get(b) ?? []), { to: a, kind, dir: -dir }]);
  };
  const exists = (k: WavuId) => Object.hasOwn(entries, k);
  for (const ids of groups.values()) {
    const perChar = new Map<string, WavuId[]>();
    for (const id of ids) {
      const c = characterOfMove(id) ?? "";
      perChar.set(c, [...(perChar.get(c) ?? []), id]);
    }
    for (const list of perChar.values()) for (const other of list.slice(1)) add(list[0], other, "free");
  }
  for (const [key, e] of Object.entries(entries)) {
    if (e.parent && exists(e.parent) && e.rel && STAGE_RELS.has(e.rel)) {
      const a = segmentCount(e.parent);
      const b = segmentCount(key);
      if (a === b) add(e.parent, key, "free");
      else add(e.parent, key, "chain", b > a ? 1 : -1);
    }
    const cut = /^(.*)[,:][^,:]*$/.exec(key);
    if (cut && cut[1] !== key && exists(cut[1]) && characterOfMove(cut[1]) === characterOfMove(key)) add(cut[1], key, "chain", 1);
    for (const link of Array.isArray(e.nameLinks) ? e.nameLinks : []) if (typeof link === "string" && exists(link)) add(key, link, "name");
  }
  const byCharCmd = new Map<string, WavuId>();
  for (const key of Object.keys(entries)) byCharCmd.set(`${characterOfMove(key)}\t${commandOfKey(key)}`, key);
  for (const key of Object.keys(entries)) {
    const charId = characterOfMove(key);
    const own = charId ? POWER_UP_PREFIXES[charId] : undefined;
    let cmd = commandOfKey(key);
    let stripped = false;
    for (let m = /^([A-Za-z][A-Za-z0-9]*)\./.exec(cmd); m; m = /^([A-Za-z][A-Za-z0-9]*)\./.exec(cmd)) {
      if (m[1] !== "H" && m[1] !== "R" && m[1] !== own) break;
      cmd = cmd.slice(m[0].length);
      stripped = true;
    }
    const other = stripped ? byCharCmd.get(`${charId}\t${cmd}`) : undefined;
    if (other) add(other, key, "free");
  }
  return g;
}

function normaliseSf6Name(name: string): string {
  return String(name ?? "")
    .replace(/^(\s*\[[^\]]*\])+/, "")
    .replace(/^\s*\(Perfect timing\)\s*/i, "")
    .replace(/^\s*(L|M|H|OD) /, "")
    .replace(/\s*\((Charged|Lv \d+|Perfect timing)\)\s*$/i, "")
    .trim()
    .toLowerCase();
}

/** Moves related to this one (stages, variants, same-named moves, transitions); null before the names are loaded. */
export function relatedMoves(wavuId: WavuId): Array<{ id: WavuId }> | null {
  if (isSf6Data()) {
    const owner = characterOfMove(wavuId);
    const list = owner ? movesCached(owner) : undefined;
    const self = list?.find((m) => m.id === wavuId);
    if (!list || !self) return [{ id: wavuId }];
    const want = normaliseSf6Name(self.name);
    const seen = new Set<string>();
    return list.filter((m) => normaliseSf6Name(m.name) === want && !seen.has(m.id) && seen.add(m.id)).map((m) => ({ id: m.id }));
  }
  const resolved = resolvedNames.value();
  if (!resolved) return null;
  const trans = transitions.value() ?? EMPTY_TRANSITIONS();
  const start = trans.parent[wavuId] ?? wavuId;
  const result = new Set<WavuId>([wavuId, start]);
  if (Object.hasOwn(resolved.entries, start)) {
    if (!graph) graph = buildGraph(resolved.entries, resolved.groups);
    const seen = new Map<WavuId, Array<{ dir: number; name: boolean }>>();
    const queue: Array<{ id: WavuId; dir: number; name: boolean }> = [{ id: start, dir: 0, name: false }];
    seen.set(start, [{ dir: 0, name: false }]);
    while (queue.length) {
      const cur = queue.shift() as { id: WavuId; dir: number; name: boolean };
      for (const e of graph.get(cur.id) ?? []) {
        let next: { dir: number; name: boolean };
        if (e.kind === "chain") {
          if (cur.dir !== 0 && cur.dir !== e.dir) continue;
          next = { dir: e.dir, name: cur.name };
        } else if (e.kind === "name") {
          if (cur.name) continue;
          next = { dir: cur.dir, name: true };
        } else next = { dir: cur.dir, name: cur.name };
        const held = seen.get(e.to) ?? [];
        if (held.some((s) => (s.dir === 0 || s.dir === next.dir) && (!s.name || s.name === next.name))) continue;
        seen.set(e.to, [...held, next]);
        result.add(e.to);
        queue.push({ id: e.to, ...next });
      }
    }
  }
  const children = new Map<WavuId, WavuId[]>();
  for (const [child, parent] of Object.entries(trans.parent)) children.set(parent, [...(children.get(parent) ?? []), child]);
  for (const id of [...result]) for (const c of children.get(id) ?? []) result.add(c);
  return [...result]
    .sort((a, b) => segmentCount(a) - segmentCount(b) || a.length - b.length || a.localeCompare(b))
    .map((id) => ({ id }));
}
