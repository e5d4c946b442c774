#!/usr/bin/env node
// Turns the public Street Fighter 6 move data of 4rays/sf6-move-data (one TOML file of moves per
// character in `moves/`) into the Street Fighter 6 frame-data folder the pages read: `index.json`,
// one `<id>.json` per roster character (empty for characters the set does not cover), `ja-names.json`,
// the set's licence and the folder's README.
//
//   node tools/framedata/sf6.mjs <move-data folder> <output folder>

import { readFileSync, writeFileSync, mkdirSync, existsSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseToml } from "./toml.mjs";

// Roster order and Japanese names as the characters page lists them.
export const SF6_CHARACTERS = [
  ["Luke", "ルーク"], ["Jamie", "ジェイミー"], ["Manon", "マノン"], ["Kimberly", "キンバリー"], ["Marisa", "マリーザ"],
  ["Lily", "リリー"], ["JP", "JP"], ["Juri", "ジュリ"], ["Dee Jay", "ディージェイ"], ["Cammy", "キャミィ"], ["Ryu", "リュウ"],
  ["E.Honda", "E.本田"], ["Blanka", "ブランカ"], ["Guile", "ガイル"], ["Ken", "ケン"], ["Chun-Li", "春麗"],
  ["Zangief", "ザンギエフ"], ["Dhalsim", "ダルシム"], ["Rashid", "ラシード"], ["A.K.I.", "A.K.I."], ["Ed", "エド"],
  ["Akuma", "豪鬼"], ["M.Bison", "ベガ"], ["Terry", "テリー"], ["Mai", "不知火舞"], ["Elena", "エレナ"], ["Sagat", "サガット"],
  ["C.Viper", "C.ヴァイパー"], ["Alex", "アレックス"], ["Ingrid", "イングリッド"], ["Yasmine", "ヤスミン"], ["Arjun", "アルジュン"],
];

export const sf6Id = (name) => name.toLowerCase().replace(/[^a-z0-9]/g, "");

export const SOURCE = "4rays/sf6-move-data (github.com/4rays/sf6-move-data, commit f8e9314)";
// The snapshot is of May 2025; its day is not recorded.
export const SNAPSHOT_AT = "2025-05-01T00:00:00.000Z";

const str = (v) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const isInt = (v) => typeof v === "number" && Number.isInteger(v);
const signed = (n) => (n > 0 ? `+${n}` : String(n));

// ---------------------------------------------------------------- commands

const BUTTON = /^(lp|mp|hp|lk|mk|hk|pp|kk|\*p|\*k|p|k)/;
const buttonName = (b) => (b === "*p" ? "P" : b === "*k" ? "K" : b.toUpperCase());

/** Splits `{a|b}` alternatives out of an input: every combination, in order; `{360}` style groups stay. */
function expandAlternatives(input) {
  // A bare choice (`7|8|9`) is one group.
  if (input.includes("|") && !input.includes("{")) return expandAlternatives(`{${input}}`);
  const m = /\{([^{}]*\|[^{}]*)\}/.exec(input);
  if (!m) return [input];
  const head = input.slice(0, m.index);
  const tail = input.slice(m.index + m[0].length);
  return m[1].split("|").flatMap((alt) => expandAlternatives(head + alt + tail));
}

/**
 * One input of the set (numpad notation, lower-case buttons, `*p` any punch, `()` pressed together,
 * `[]` held, `>` then, `{360}` motions) in the pages' classic notation: `5LP`, `236P`, `[4]6HP`,
 * `j.HP`, `360PP`, `LP+LK`. Held buttons drop their brackets and set `hold`.
 */
export function classicCommand(input) {
  let hold = false;
  const one = (text) => {
    let s = text.trim();
    let out = "";
    if (/^j>/.test(s)) {
      out = "j.";
      s = s.slice(2);
    }
    while (s.length) {
      let m;
      if ((m = /^\{(\d+)\}/.exec(s))) {
        out += m[1];
        s = s.slice(m[0].length);
      } else if ((m = /^\[(\d)\]>?/.exec(s))) {
        // A held (charged) direction runs straight into the release.
        out += `[${m[1]}]`;
        s = s.slice(m[0].length);
      } else if ((m = /^\[([^\]]*)\]/.exec(s)) && BUTTON.test(m[1])) {
        hold = true;
        out += buttons(m[1]);
        s = s.slice(m[0].length);
      } else if ((m = /^\(([^)]*)\)/.exec(s))) {
        out += buttons(m[1]);
        s = s.slice(m[0].length);
      } else if ((m = BUTTON.exec(s))) {
        // Buttons written one after another without brackets (`lplk`) are pressed together.
        let run = "";
        while ((m = BUTTON.exec(s))) {
          run += m[0];
          s = s.slice(m[0].length);
        }
        out += buttons(run);
      } else if (s[0] === "+") {
        // Between a motion and its button the plus is only a joint; between buttons it stays.
        s = s.slice(1);
        if (/[A-Z]$/.test(out) && (BUTTON.test(s) || s.startsWith("("))) out += "+";
      } else if (s[0] === ">") {
        out += ">";
        s = s.slice(1);
      } else {
        out += s[0].toUpperCase() === s[0] ? s[0] : s[0].toUpperCase();
        s = s.slice(1);
      }
    }
    return out;
  };
  const buttons = (text) => {
    const parts = [];
    let s = text.replace(/\s+/g, "");
    let prefix = "";
    const dir = /^\d+/.exec(s);
    if (dir) {
      prefix = dir[0];
      s = s.slice(dir[0].length);
    }
    while (s.length) {
      let m;
      if (s[0] === "+") {
        s = s.slice(1);
        continue;
      }
      if ((m = /^(\d+)/.exec(s))) {
        // `5mp+5mk`: a direction inside the group belongs to the button after it.
        const b = BUTTON.exec(s.slice(m[0].length));
        if (!b) return prefix + text.toUpperCase();
        parts.push(m[0] + buttonName(b[0]));
        s = s.slice(m[0].length + b[0].length);
        continue;
      }
      if ((m = BUTTON.exec(s))) {
        const b = buttonName(m[0]);
        // `pp` is two punches: `ppp` is three, not a pair and one more.
        if (b === "PP" || b === "KK") parts.push(b[0], b[0]);
        else parts.push(b);
        s = s.slice(m[0].length);
        continue;
      }
      return prefix + text.toUpperCase();
    }
    // Two or three of one kind pressed together read as PP, KK, PPP, KKK.
    if (parts.length > 1 && parts.every((p) => p === "P")) return prefix + "P".repeat(parts.length);
    if (parts.length > 1 && parts.every((p) => p === "K")) return prefix + "K".repeat(parts.length);
    return prefix + parts.join("+");
  };
  const alts = expandAlternatives(str(input)).map(one);
  return { cmd: joinAlternatives(alts), hold, alts };
}

/** Alternatives joined with `/`; two that differ only in a leading direction are written `8/9>236PP`. */
function joinAlternatives(alts) {
  const pair = alts.length === 2 && /^(\d)(.*)$/.exec(alts[0]);
  if (pair && alts[1].length === alts[0].length && /^\d$/.test(alts[1][0]) && alts[1].slice(1) === pair[2]) return `${pair[1]}/${alts[1][0]}${pair[2]}`;
  return alts.join("/");
}

// ---------------------------------------------------------------- names

const STRENGTH = { Light: "L", Medium: "M", Heavy: "H", OD: "OD" };

/**
 * English move names with the strength written before the name (`L Hadoken`, `OD Hadoken`) and
 * super levels as `(Lv 2)`, so the strengths of one move read as one move's versions.
 */
export function englishName(name) {
  let s = str(name).trim();
  const m = /^((?:\[[^\]]*\]\s*)*)(.*?)\s*\((Light|Medium|Heavy|OD)\)(.*)$/.exec(s);
  if (m) s = `${m[1]}${STRENGTH[m[3]]} ${m[2]}${m[4]}`;
  return s.replace(/\(Level (\d)\)/g, "(Lv $1)");
}

// ---------------------------------------------------------------- tags

const frames = (text) => {
  const range = /frames? (\d+)\s*(?:-|–|to(?: frame)?)\s*(\d+)/i.exec(text);
  if (range) return `${range[1]}~${range[2]}`;
  const single = /(?:frames? (\d+)|(\d+)(?:st|nd|rd|th) frame)/i.exec(text);
  return single ? single[1] ?? single[2] : "";
};

// Descriptions that name a projectile the move throws, in English and in Japanese.
const PROJECTILE_EN = [
  /\b(?:fires?|firing|spits?|blows?|toss(?:es)?|sends?)\b[^.]{0,40}\b(?:ki blast|projectiles?|shockwave|fireball|aerial slash(?:es)?|ball of (?:flames?|fire|psycho power))\b/i,
  /\bki blast\b/i,
  /\bworks as a projectile\b|\bprojectile-based\b|\bfires? (?:\d+ )?projectiles?\b|\bas a projectile\b/i,
];
const PROJECTILE_JA = [
  /(?:気弾|真空波|衝撃波|竜巻|分身|泡|気|弾|炎|火球)を[^。]{0,12}?(?:飛ば|放|撃ち)/,
  /飛び道具(?:\d*つ)?発射/, /飛び道具攻撃として起動/, /飛び道具が発生/,
];

/** Street Fighter 6 tag codes (`s6…`) from a move's notes and properties; values are frame ranges or amounts. */
export function sf6Tags(move) {
  const tags = {};
  const put = (code, value = "") => {
    if (!Object.hasOwn(tags, code)) tags[code] = value;
  };
  const notes = Array.isArray(move.notes) ? move.notes.map(str) : [];
  const notesJa = Array.isArray(move.notes_ja) ? move.notes_ja.map(str) : [];
  const props = new Set(Array.isArray(move.properties) ? move.properties : []);
  let punishBlock = false;
  for (const raw of notes) {
    const n = raw.replace(/^[*\s]+/, "");
    if (/^-/.test(n) && punishBlock) {
      if (/hard knockdown/i.test(n)) put("s6pcHkd");
      if (/crumple/i.test(n)) put("s6pcCrumple");
      if (/wall (?:splat|bounce|bound)/i.test(n)) put("s6wall");
      continue;
    }
    punishBlock = /punish counter:\s*$/i.test(n);
    if (/invincib|invulnerab/i.test(n) && !/does not hit against moves invincible/i.test(n)) {
      const f = frames(n);
      const airborne = /mid-air (?:hitboxes|attacks)|jumping attacks/i.test(n);
      if (/\b(?:completely|fully) invincible\b/i.test(n)) put("s6inv", f);
      else if (airborne) put("s6invAA", f);
      else {
        const strikes = /\bstrikes?\b/i.test(n);
        const throws = /\bthrows?\b/i.test(n);
        if (strikes && throws) put("s6invST", f);
        else if (strikes) put("s6invS", f);
        else if (throws) put("s6invT", f);
        if (/projectile/i.test(n)) put("s6invP", f);
        if (/low attack|\bfeet\b/i.test(n)) put("s6invL", f);
      }
    }
    if (/\bsuper armor (?:for|from)\b|\bhas super armor\b|\bhits? of super armor\b|\bgiving armor\b/i.test(n)) put("s6armor", frames(n));
    if (/armor break/i.test(n)) put("s6armorBreak");
    if (/considered airborne/i.test(n)) put("s6air", frames(n));
    if (/values do not change (?:on|when)[^.]*counter/i.test(n)) put("s6noCH");
    const min = /minimum guaranteed damage is (?:set to )?(\d+%)/i.exec(n);
    if (min) put("s6min", min[1]);
    if (/rapid cancel/i.test(n)) put("s6rapid");
    if (/cross-up attack propert/i.test(n)) put("s6cross");
    if (/forces the opponent into a standing position/i.test(n)) put("s6stand");
    const whiff = /(\d+) frames? of recovery (?:added|on)[^.]*(?:misses|whiff)/i.exec(n);
    if (whiff) put("s6whiff", whiff[1]);
    if (/always in punish counter state/i.test(n)) put("s6alwaysPC");
    if (/clashes with projectiles/i.test(n)) put("s6clash");
    if (/recoverable damage/i.test(n)) put("s6recov");
    if (/hard knockdown[^.]*punish counter|punish counter[^.]*hard knockdown/i.test(n)) put("s6pcHkd");
    if (/crumple[^.]*punish counter/i.test(n)) put("s6pcCrumple");
    if (/hold down the button to change|powered up by holding|if the button is held for/i.test(n)) put("s6holdChg");
    if (/floor bound|floor bounc|ground bounce/i.test(n)) put("s6bounce");
    if (/wall splat|wall bounce|wall bound/i.test(n)) put("s6wall");
    if (PROJECTILE_EN.some((re) => re.test(n))) put("s6proj");
  }
  if (notesJa.some((n) => PROJECTILE_JA.some((re) => re.test(n)))) put("s6proj");
  if (props.has("forcesStanding")) put("s6stand");
  if (props.has("armorBreak")) put("s6armorBreak");
  if (props.has("canCrossUp")) put("s6cross");
  if (props.has("chargeable")) put("s6holdChg");
  return tags;
}

/** The move a version belongs to: its name without situation brackets, strength, charge or level. */
export function moveFamily(name) {
  return englishName(name)
    .replace(/^(?:\[[^\]]*\]\s*)+/, "")
    .replace(/^(?:L|M|H|OD) /, "")
    .replace(/\s*\((?:Charged|Lv \d|Perfect timing|Charge Level \d|(?:Light |Medium |Heavy )?OD(?: (?:Light|Medium|Heavy))?|Light|Medium|Heavy)\)/g, "")
    .replace(/^(?:Fully )?Charged /, "")
    .trim()
    .toLowerCase();
}

// ---------------------------------------------------------------- one move

const LEVEL = { high: "h", mid: "m", low: "l", midHigh: "m" };
const THROW_TYPES = new Set(["throw", "commandThrow"]);
const CONDITION = /^(?:when|during|while|after|available|with at least|if|on hit|on block|from)\b/i;

/** Hit level per hit, comma-separated: `h`, `m` (overhead), `l`, `t` for throws. */
function levels(move) {
  const code = THROW_TYPES.has(move.type) ? "t" : LEVEL[move.blockType] ?? "";
  if (!code) return "";
  const hits = isInt(move.hitCount) && move.hitCount > 1 ? move.hitCount : 1;
  return Array(hits).fill(code).join(",");
}

/** Frame advantage as text: `+4`, `-1`, `0`, a range `-4~+5`, `D` for a knockdown without a number. */
function advantage(fa, key, knockdown) {
  const v = fa?.[key];
  const cap = key[0].toUpperCase() + key.slice(1);
  if (isInt(v)) return knockdown ? `${signed(v)}d` : signed(v);
  const lo = fa?.[`min${cap}`];
  const hi = fa?.[`max${cap}`];
  if (isInt(lo) && isInt(hi)) return `${signed(lo)}~${signed(hi)}`;
  return knockdown && key === "hit" ? "D" : "";
}

/** The situation a move is used in (`When near opponent` / `近距離で`), when its first note says one. */
function condition(move) {
  const en = str(move.notes?.[0]).trim();
  const ja = str(move.notes_ja?.[0]).trim();
  if (!en || !ja || !CONDITION.test(en) || /controls$/i.test(en) || en.length > 48 || ja.length > 24) return undefined;
  return { ja, en };
}

const firstSignedInt = (s) => {
  const m = /[-+]?\d+/.exec(str(s));
  return m ? Number(m[0]) : null;
};

/** Converts one character's moves of the set into move records, in the set's order. */
export function convertCharacter(wavuName, charSlug, moves) {
  const bySlug = new Map();
  const ids = new Set();
  const idOf = new Map();
  for (const m of moves) {
    bySlug.set(m.slug, m);
    let key = str(m.slug).replace(new RegExp(`^${charSlug}-`), "") || str(m.input);
    let id = `${wavuName}-${key}`;
    for (let n = 2; ids.has(id); n++) id = `${wavuName}-${key}-${n}`;
    ids.add(id);
    idOf.set(m, id);
  }
  const parentOf = (m) => (Array.isArray(m.parents) ? m.parents.map((p) => bySlug.get(p)).find((p) => p && p !== m) : undefined);
  const full = new Map();
  const fullCommand = (m, depth = 0) => {
    if (full.has(m)) return full.get(m);
    const own = classicCommand(m.input);
    const p = depth < 16 ? parentOf(m) : undefined;
    let alts = own.alts;
    if (p) {
      const pc = fullCommand(p, depth + 1);
      // A follow-up writes only its own input; one that repeats its parent's is already whole.
      if (!own.cmd.startsWith(classicCommand(p.input).cmd + ">")) alts = pc.alts.flatMap((a) => own.alts.map((o) => `${a}>${o}`));
    }
    const out = { cmd: joinAlternatives(alts), hold: own.hold, alts };
    full.set(m, out);
    return out;
  };
  // Throwing a projectile is a property of the move, whatever its strength or version: one version's
  // description says so for all of them.
  const projectileFamilies = new Set(moves.filter((m) => Object.hasOwn(sf6Tags(m), "s6proj")).map((m) => moveFamily(m.name)));
  return moves.map((m, i) => {
    const knockdown = Array.isArray(m.properties) && m.properties.includes("knockdown");
    const { cmd, hold } = fullCommand(m);
    const blk = advantage(m.frameAdvantage, "block", false);
    const rec = {
      id: idOf.get(m),
      num: i + 1,
      cmd,
      name: englishName(m.name),
      lvl: levels(m),
      dmg: isInt(m.damage) ? String(m.damage) : "",
      su: isInt(m.startup) ? String(m.startup) : "",
      suF: isInt(m.startup) ? m.startup : null,
      blk,
      blkF: firstSignedInt(blk),
      hit: advantage(m.frameAdvantage, "hit", knockdown),
      ch: "",
      rec: isInt(m.recovery) ? `r${m.recovery}` : "",
      tags: sf6Tags(m),
      notes: (Array.isArray(m.notes) ? m.notes : []).map((n) => "* " + str(n).replace(/^[*\s]+/, "").trim()).join("\n"),
      video: "",
    };
    if (!Object.hasOwn(rec.tags, "s6proj") && projectileFamilies.has(moveFamily(m.name))) rec.tags.s6proj = "";
    const p = parentOf(m);
    if (p) rec.parent = idOf.get(p);
    if (hold) rec.hold = true;
    const cond = condition(m);
    if (cond) rec.cond = cond;
    return rec;
  });
}

// ---------------------------------------------------------------- the folder

export const FOLDER_README = `# Street Fighter 6 frame data

This folder holds only files that the Street Fighter 6 pages fetch (\`/framedata/sf6/<file>\`):

- \`index.json\` — the roster, and one \`<id>.json\` per character with its move list. Characters the
  source does not cover yet have an empty list (the pages say that they have no frame data yet).
- \`ja-names.json\` — the Japanese move names.
- \`LICENSE\` — the source's licence, kept with this copy.

Every file here is generated by \`tools/framedata/sf6.mjs\` from a snapshot of the source (May 2025,
commit f8e9314); nothing is edited by hand.

## Credit

The move data comes from **4rays/sf6-move-data** (https://github.com/4rays/sf6-move-data). Its code is
MIT-licensed (\`LICENSE\`); as its README says, the game, character and move names and data belong to
their owners. Thanks to Four Rays.
`;

/** The whole folder as {file name → JSON value or text}; `read(file)` gives the text of a file of the set. */
export function convertFolder(read, has = () => true) {
  const files = {};
  const characters = [];
  const jaNames = {};
  const tagCounts = {};
  for (const [name, ja] of SF6_CHARACTERS) {
    const id = sf6Id(name);
    const file = `moves/${id}.toml`;
    const doc = has(file) ? parseToml(read(file)) : { moves: [] };
    const rows = Array.isArray(doc.moves) ? doc.moves : [];
    const moves = convertCharacter(name, id, rows);
    rows.forEach((r, i) => {
      const n = str(r.name_ja).trim();
      if (n) jaNames[moves[i].id] = n;
    });
    for (const m of moves) for (const t of Object.keys(m.tags)) tagCounts[t] = (tagCounts[t] ?? 0) + 1;
    files[`${id}.json`] = { id, moves };
    characters.push({ id, displayName: name, wavuName: name, aliases: [], moves: moves.length, nameJa: ja });
  }
  files["index.json"] = { source: SOURCE, fetchedAt: SNAPSHOT_AT, characters };
  files["ja-names.json"] = jaNames;
  return { files, tagCounts };
}

/** A character file one move a line, so diffs of a re-run stay readable. */
export function fileText(name, value) {
  if (typeof value === "string") return value;
  if (name.endsWith(".json") && value && Array.isArray(value.moves)) {
    if (value.moves.length === 0) return `{"id":${JSON.stringify(value.id)},"moves":[]}\n`;
    return `{"id":${JSON.stringify(value.id)},"moves":[\n${value.moves.map((m) => JSON.stringify(m)).join(",\n")}\n]}\n`;
  }
  return JSON.stringify(value) + "\n";
}

function main(argv) {
  const [src, dest] = argv;
  if (!src || !dest) {
    process.stderr.write("usage: sf6.mjs <move-data folder> <output folder>\n");
    return 2;
  }
  if (!existsSync(join(src, "moves")) || !existsSync(join(src, "LICENSE"))) {
    process.stderr.write(`no moves/ folder or LICENSE in ${src}\n`);
    return 1;
  }
  let result;
  try {
    result = convertFolder((f) => readFileSync(join(src, f), "utf8"), (f) => existsSync(join(src, f)));
  } catch (e) {
    process.stderr.write(`${e.message}\n`);
    return 1;
  }
  const { files, tagCounts } = result;
  files["LICENSE"] = readFileSync(join(src, "LICENSE"), "utf8");
  files["README.md"] = FOLDER_README;
  mkdirSync(dest, { recursive: true });
  for (const [name, value] of Object.entries(files)) writeFileSync(join(dest, name), fileText(name, value));
  const roster = files["index.json"].characters;
  const rows = roster.reduce((n, c) => n + c.moves, 0);
  process.stdout.write(`${Object.keys(files).length} files, ${rows} moves, ${roster.filter((c) => c.moves === 0).length} characters without moves\n`);
  for (const [t, n] of Object.entries(tagCounts).sort((a, b) => b[1] - a[1])) process.stdout.write(`  ${t} ${n}\n`);
  return 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) process.exit(main(process.argv.slice(2)));
