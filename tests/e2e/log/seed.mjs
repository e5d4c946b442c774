// A seeded local store for the log pages' browser tests and benchmark: a game, the characters
// met, and records spread over the last weeks, made from a fixed pseudo-random sequence.
export const CHARS = {
  tekken8: ["Jin", "Kazuya", "King", "Nina", "Paul", "Law", "Devil Jin", "Reina", "Lee", "Hwoarang", "Asuka", "Bryan"],
  sf6: ["Ryu", "Ken", "Chun-Li", "Luke", "Jamie", "Guile", "Juri", "Cammy", "Akuma", "M.Bison"],
};
const TAGS = {
  tekken8: ["attack", "oki", "whiffPunish", "punish", "wall", "heat", "exPunish", "exCombo", "overAggressive", "noRead", "tilt"],
  sf6: ["poke", "antiAir", "drive", "corner", "exAntiAir", "exCombo", "overAggressive", "noRead", "tired"],
};
const NAMES = ["RyuMaster", "박지성", "김", "かずや", "Arslan", "<b>bold</b>"];

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const charId = (en) => "char-" + en.toLowerCase().replace(/[^a-z0-9]/g, "");

/** { key: text } of the local store, with `count` records ending `now` (Unix ms). */
export function seedStore({ game = "tekken8", count = 300, now = Date.now(), seed = 7, lang = "ja" } = {}) {
  const r = rng(seed);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const chars = CHARS[game].map((en) => ({ id: charId(en), gameId: game, name: en, nameEn: en }));
  const you = chars[0].id;
  const records = [];
  for (let i = 0; i < count; i++) {
    const at = new Date(now - Math.floor(r() * 40 * 86_400_000) - i * 1000);
    const opp = pick(chars.slice(1)).id;
    // First to two games, as ranked matches are played.
    const games = [];
    while (games.filter((g) => g === "win").length < 2 && games.filter((g) => g === "loss").length < 2) games.push(r() < 0.48 ? "win" : "loss");
    const n = games.length;
    const w = games.filter((g) => g === "win").length;
    const rec = {
      id: `mlog-seed-${i}`,
      gameId: game,
      yourCharId: you,
      oppCharId: opp,
      games,
      result: w * 2 > n ? "win" : w * 2 < n ? "loss" : "draw",
      source: i % 3 === 0 ? "auto" : "manual",
      createdAt: at.toISOString(),
      pSide: r() < 0.25 ? "2P" : "1P",
    };
    if (r() < 0.5) rec.tags = [pick(TAGS[game]), ...(r() < 0.3 ? [pick(TAGS[game])] : [])].filter((v, j, a) => a.indexOf(v) === j);
    if (r() < 0.2) rec.memo = pick(["壁際の攻めが分からない", "see https://example.com/replay?id=1&x=<y> later", "<img src=x onerror=alert(1)>", "javascript:alert(1) is not a link"]);
    if (r() < 0.4) {
      rec.oppName = pick(NAMES);
      rec.oppNoteKey = "name:" + rec.oppName;
    }
    if (r() < 0.3) rec.onlineMode = "ranked";
    records.push(rec);
  }
  return {
    "toravel.games.v1": JSON.stringify([{ id: game, name: game === "sf6" ? "Street Fighter 6" : "Tekken 8", slug: game }]),
    "toravel.characters.v1": JSON.stringify(chars),
    "toravel.matchlogs.v1": JSON.stringify(records),
    "toravel.settings.v1": JSON.stringify({ lang, currentGameId: game, residencyIntroSeenV1: true }),
  };
}

/** Init script body: writes the given store once per context (not on every reload). */
export function storeInit(store) {
  return {
    fn: (s) => {
      if (sessionStorage.getItem("__seeded")) return;
      sessionStorage.setItem("__seeded", "1");
      localStorage.clear();
      for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
    },
    arg: store,
  };
}
