#!/usr/bin/env node
// Turns the public TEKKEN 8 move lists (one JSON array of wiki rows per character plus
// `_characters.json`) into the frame-data folder the pages read: `index.json`, one `<id>.json` per
// character, and the layer files, empty where we have no source for them.
//
//   node tools/framedata/convert.mjs <move-list folder> <output folder>

import { readFileSync, writeFileSync, mkdirSync, existsSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const ROSTER_ORDER = [
  "alisa", "anna", "armor-king", "asuka", "azucena", "bob", "bryan", "claudio", "clive", "devil-jin", "dragunov",
  "eddy", "fahkumram", "feng", "heihachi", "hwoarang", "jack-8", "jin", "jun", "kazuya", "king", "kuma",
  "kunimitsu", "lars", "law", "lee", "leo", "leroy", "lidia", "lili", "miary-zo", "nina", "panda", "paul",
  "raven", "reina", "shaheen", "steve", "victor", "xiaoyu", "yoshimitsu", "zafina",
];

// Japanese character names as the game writes them; shown and searched on the pages.
export const JAPANESE_NAMES = {
  Jin: "ジン", Kazuya: "カズヤ", King: "キング", Nina: "ニーナ", Paul: "ポール", Law: "ロウ", "Armor King": "アーマーキング",
  Lars: "ラース", Jun: "ジュン", Reina: "レイナ", Azucena: "アズセナ", "Jack-8": "ジャック8", Lee: "リー", Hwoarang: "ファラン",
  Xiaoyu: "シャオユウ", Leroy: "リロイ", Asuka: "アスカ", Dragunov: "ドラグノフ", Bryan: "ブライアン", Claudio: "クラウディオ",
  Raven: "レイヴン", Leo: "レオ", Steve: "スティーブ", Kuma: "クマ", Panda: "パンダ", Yoshimitsu: "ヨシミツ", Shaheen: "シャヒーン",
  Lili: "リリ", Feng: "フェン", Alisa: "アリサ", Zafina: "ザフィーナ", "Devil Jin": "デビルジン", Victor: "ヴィクター",
  Eddy: "エディ", Lidia: "リディア", Heihachi: "ヘイハチ", Clive: "クライヴ", Anna: "アンナ", Fahkumram: "ファーカムラム",
  Kunimitsu: "クニミツ", "Miary Zo": "ミアリズ", Bob: "ボブ",
};

export const SOURCE = "Wavu Wiki (wavu.wiki), as compiled by TekkenDocs (tekkendocs.com)";
export const SNAPSHOT_AT = "2026-08-01T00:00:00.000Z";

// Crush and state codes of the wiki's crush field that the pages know.
const CRUSH_CODES = new Set(["js", "cs", "fs", "pc", "ps", "is", "gs"]);

// Note items that name a property, matched at the start of an item (case ignored).
const NOTE_TAGS = [
  ["bbr", /^balcony break\b/i],
  ["trn", /^(instant )?tornado\b/i],
  ["wpn", /^weapon\b/i],
  ["spk", /^spike\b/i],
  ["hom", /^homing\b/i],
  ["fbr", /^floor break\b/i],
  ["he", /^heat engager\b/i],
  ["hs", /^heat smash\b/i],
  ["hb", /^heat burst\b/i],
  ["ra", /^rage art\b/i],
  ["rbr", /^reversal break\b/i],
  ["elb", /^elbow\b/i],
  ["kne", /^knee\b/i],
  ["shd", /^shoulder\b/i],
  ["hed", /^head\b(?!\s*butt)/i],
  ["hip", /^hip\b/i],
  ["wc", /^wall crush\b/i],
  ["pc", /^power crush\b/i],
  ["jf", /^just frame\b/i],
];
const CHIP = /^(\d+)?\s*chip damage\b/i;
const HEAT_CONSUME = /\bconsumes\b[^.]*\bheat\b/i;

const str = (v) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));

export function noteItems(notes) {
  return str(notes)
    .split("\n")
    .map((l) => l.trim())
    .filter((l) => l.startsWith("*"))
    .map((l) => l.replace(/^\*+\s*/, "").trim())
    .filter(Boolean);
}

/** Tag code → value from the crush field and the note items; unknown crush words are left out. */
export function tagsOf(row) {
  const tags = {};
  for (const tok of str(row.crush).split(/\s+/).filter(Boolean)) {
    const m = /^([a-z]{2})(.*)$/.exec(tok);
    if (!m || !CRUSH_CODES.has(m[1])) continue;
    if (Object.hasOwn(tags, m[1])) continue;
    tags[m[1]] = m[2].replace(/\?/g, "");
  }
  for (const item of noteItems(row.notes)) {
    for (const [code, re] of NOTE_TAGS) if (re.test(item) && !Object.hasOwn(tags, code)) tags[code] = "";
    const chip = CHIP.exec(item);
    if (chip && !Object.hasOwn(tags, "chp")) tags.chp = chip[1] ?? "";
  }
  return tags;
}

export function consumesHeat(row) {
  return noteItems(row.notes).some((i) => HEAT_CONSUME.test(i));
}

export const firstInt = (s) => {
  const m = /\d+/.exec(str(s));
  return m ? Number(m[0]) : null;
};
export const firstSignedInt = (s) => {
  const m = /[-+]?\d+/.exec(str(s));
  return m ? Number(m[0]) : null;
};

/** A stage writes only its own part after a leading comma; the full value joins the parent's with it. */
function joinStage(parentValue, ownValue) {
  const own = str(ownValue);
  if (parentValue === null) return own.replace(/^,/, "");
  if (own === "") return parentValue;
  return parentValue + (own.startsWith(",") ? own : "," + own);
}

/** Wiki names often wrap in bullet lines; the pages show one line. */
export function cleanName(name) {
  return noteItems(str(name).includes("\n") || str(name).startsWith("*") ? name : "* " + str(name)).join(" / ");
}

/** Converts one character's wiki rows into move records, in the wiki's list order. */
export function convertCharacter(rows) {
  const byId = new Map();
  for (const r of rows) if (!byId.has(r.id)) byId.set(r.id, r);
  const full = new Map();
  const resolve = (r, depth = 0) => {
    if (full.has(r)) return full.get(r);
    const parent = r.parent ? byId.get(r.parent) : undefined;
    let out;
    if (!parent || depth > 64 || parent === r) {
      const cmd = str(r.input).replace(/^,/, "") || r.id.slice(r.id.indexOf("-") + 1);
      out = { cmd, lvl: str(r.target).replace(/^,/, ""), dmg: str(r.damage).replace(/^,/, ""), su: str(r.startup).replace(/^,/, "") };
    } else {
      const p = resolve(parent, depth + 1);
      const input = str(r.input);
      out = {
        cmd: p.cmd + (input.startsWith(",") || input.startsWith("~") || input.startsWith(":") ? input : input ? "," + input : ""),
        lvl: joinStage(p.lvl, r.target),
        dmg: joinStage(p.dmg, r.damage),
        su: joinStage(p.su, r.startup),
      };
    }
    full.set(r, out);
    return out;
  };
  // Rows without a wiki position sit just before their first numbered descendant, else after their parent.
  const children = new Map();
  for (const r of rows) if (r.parent) children.set(r.parent, [...(children.get(r.parent) ?? []), r]);
  const numOf = (r) => (r.num !== undefined && r.num !== null && /^\d+$/.test(str(r.num)) ? Number(r.num) : null);
  const keyCache = new Map();
  const descendantMin = (r, seen = new Set()) => {
    if (seen.has(r.id)) return null;
    seen.add(r.id);
    let best = null;
    for (const c of children.get(r.id) ?? []) {
      const k = numOf(c) ?? descendantMin(c, seen);
      if (k !== null && (best === null || k < best)) best = k;
    }
    return best;
  };
  const sortKey = (r, depth = 0) => {
    if (keyCache.has(r)) return keyCache.get(r);
    let k = numOf(r);
    if (k === null) {
      const d = descendantMin(r);
      if (d !== null) k = d - 0.5;
      else {
        const p = r.parent ? byId.get(r.parent) : undefined;
        k = p && p !== r && depth < 64 ? sortKey(p, depth + 1) + 0.25 : Infinity;
      }
    }
    keyCache.set(r, k);
    return k;
  };
  const ordered = rows.map((r, i) => ({ r, i, k: sortKey(r) })).sort((a, b) => a.k - b.k || a.i - b.i);
  return ordered.map(({ r }) => {
    const f = resolve(r);
    const rec = {
      id: r.id,
      num: numOf(r),
      cmd: f.cmd,
      name: cleanName(r.name),
      lvl: f.lvl,
      dmg: f.dmg,
      su: f.su,
      suF: firstInt(f.su),
      blk: str(r.block),
      blkF: firstSignedInt(r.block),
      hit: str(r.hit),
      ch: str(r.ch),
      rec: str(r.recv),
      tags: tagsOf(r),
      notes: str(r.notes),
      video: str(r.video),
    };
    if (r.parent && byId.has(r.parent)) rec.parent = r.parent;
    return rec;
  });
}

export function rosterEntry(id, wikiChar, moves) {
  return {
    id,
    displayName: wikiChar.name,
    wavuName: wikiChar.name,
    aliases: (wikiChar.aliases ?? []).map((a) => String(a).toLowerCase()),
    moves,
    nameJa: JAPANESE_NAMES[wikiChar.name] ?? wikiChar.name,
  };
}

/** Names snapshot the related-moves graph reads: every move with its wiki parent as a stage. */
export function resolvedNamesOf(moves) {
  const out = {};
  for (const m of moves) {
    const e = { ja: "", layer: "none", en: m.name, enLayer: m.name ? "wavu" : "none" };
    if (m.parent) {
      e.parent = m.parent;
      e.rel = "ext";
    }
    out[m.id] = e;
  }
  return out;
}

const wikiIdOf = (name) => name.toLowerCase().replace(/ /g, "-");

/** The whole folder as {file name → JSON value}. */
export function convertFolder(readJson, charIds = ROSTER_ORDER) {
  const wikiChars = readJson("_characters.json");
  const files = {};
  const characters = [];
  const heatConsume = [];
  const resolved = {};
  const tagCounts = {};
  for (const id of charIds) {
    const wikiChar = wikiChars.find((c) => wikiIdOf(c.name) === id) ?? { name: id, aliases: [] };
    const rows = readJson(`${id}.json`);
    const moves = convertCharacter(rows);
    for (const r of rows) if (consumesHeat(r) && !heatConsume.includes(r.id)) heatConsume.push(r.id);
    for (const m of moves) for (const t of Object.keys(m.tags)) tagCounts[t] = (tagCounts[t] ?? 0) + 1;
    Object.assign(resolved, resolvedNamesOf(moves));
    files[`${id}.json`] = { id, moves };
    characters.push(rosterEntry(id, wikiChar, moves.length));
  }
  files["index.json"] = { source: SOURCE, fetchedAt: SNAPSHOT_AT, characters };
  files["heat-consume.json"] = heatConsume;
  files["resolved-names.json"] = resolved;
  // Layers we have no free source for ship as their empty values.
  for (const f of [
    "move-ja-official.json", "move-en.json", "move-names-auto.json", "ja-names.json", "en-overrides.json",
    "ja-yomi.json", "move-yomi-official.json", "move-hit-states-csv.json", "move-hit-states.json", "move-detail.json",
    "stance-names.json", "stance-names-en.json",
  ]) files[f] = {};
  files["id-remap.json"] = [];
  files["heat-suffix.json"] = [];
  files["stance-names-manual.json"] = { _note: "hand-kept stance names; wins over the generated files", ja: {}, en: {} };
  files["transitions.json"] = { _note: "promoted transitions", moves: {}, ja: {}, en: {}, parent: {} };
  // The hand-kept ledgers start empty.
  for (const f of ["ja-overrides.json", "ja-hidden.json", "dup-resolved.json", "move-hit-states-manual.json"]) files[f] = {};
  return { files, tagCounts };
}

function main(argv) {
  const [src, dest] = argv;
  if (!src || !dest) {
    process.stderr.write("usage: convert.mjs <move-list folder> <output folder>\n");
    return 2;
  }
  if (!existsSync(join(src, "_characters.json"))) {
    process.stderr.write(`no _characters.json in ${src}\n`);
    return 1;
  }
  const { files, tagCounts } = convertFolder((f) => JSON.parse(readFileSync(join(src, f), "utf8")));
  mkdirSync(dest, { recursive: true });
  for (const [name, value] of Object.entries(files)) {
    // Character files one move a line: diffs of a re-run stay readable.
    const text = name.endsWith(".json") && value && Array.isArray(value.moves)
      ? `{"id":${JSON.stringify(value.id)},"moves":[\n${value.moves.map((m) => JSON.stringify(m)).join(",\n")}\n]}\n`
      : JSON.stringify(value) + "\n";
    writeFileSync(join(dest, name), text);
  }
  const rows = Object.values(files).reduce((n, v) => n + (Array.isArray(v?.moves) ? v.moves.length : 0), 0);
  process.stdout.write(`${Object.keys(files).length} files, ${rows} moves\n`);
  for (const [t, n] of Object.entries(tagCounts).sort((a, b) => b[1] - a[1])) process.stdout.write(`  ${t} ${n}\n`);
  return 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) process.exit(main(process.argv.slice(2)));
