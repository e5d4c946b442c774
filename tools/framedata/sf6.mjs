#!/usr/bin/env node
// Writes the Street Fighter 6 frame-data folder: the roster and one empty move list per character.
// We have no free source for Street Fighter 6 frame data, so the lists stay empty until one exists.
//
//   node tools/framedata/sf6.mjs <output folder>

import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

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

export function sf6Folder() {
  const files = {};
  const characters = SF6_CHARACTERS.map(([name, ja]) => ({ id: sf6Id(name), displayName: name, wavuName: name, aliases: [], moves: 0, nameJa: ja }));
  files["index.json"] = { source: "toravel (no frame data yet)", fetchedAt: "2026-08-01T00:00:00.000Z", characters };
  for (const c of characters) files[`${c.id}.json`] = { id: c.id, moves: [] };
  files["ja-names.json"] = {};
  return files;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const dest = process.argv[2];
  if (!dest) {
    process.stderr.write("usage: sf6.mjs <output folder>\n");
    process.exit(2);
  }
  mkdirSync(dest, { recursive: true });
  for (const [name, value] of Object.entries(sf6Folder())) writeFileSync(join(dest, name), JSON.stringify(value) + "\n");
}
