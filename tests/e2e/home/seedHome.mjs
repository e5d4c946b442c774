// A seeded local store for the home page's browser test and benchmark: a year of matches, sheets
// of many characters, drills with check-offs and a year of play sessions, from a fixed sequence.
import { seedStore } from "../log/seed.mjs";

const DAY = 86_400_000;
const MIN = 60_000;
const pad = (n) => String(n).padStart(2, "0");
const dateOf = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

/** { key: text } of the local store; `empty` gives a first start (nothing stored but the settings). */
export function homeStore({ game = "tekken8", lang = "ja", now = Date.now(), matches = 2000, sheets = 42, drills = 12, recent = true, extraSettings = {} } = {}) {
  const base = seedStore({ game, count: matches, now, lang });
  const records = JSON.parse(base["toravel.matchlogs.v1"]);
  // Spread over the last year, newest first, a few today.
  records.forEach((r, i) => {
    r.createdAt = new Date(now - 5 * MIN - Math.floor((i * 365 * DAY) / Math.max(1, records.length))).toISOString();
  });
  const chars = JSON.parse(base["toravel.characters.v1"]);
  const sheetList = [];
  for (let i = 0; i < sheets; i++) {
    const c = chars[i % chars.length];
    sheetList.push({ id: `sheet-${i}`, gameId: game, characterId: c.id, role: i % 2 ? "opponent" : "your", cards: [], createdAt: new Date(now - i * DAY).toISOString() });
  }
  const drillList = [];
  const checks = [];
  for (let i = 0; i < drills; i++) {
    drillList.push({ id: `drill-${i}`, gameId: game, name: i % 5 === 0 ? "<b>投げ抜け</b> throw breaks" : `Drill ${i}`, order: i, createdAt: new Date(now - 60 * DAY).toISOString() });
    for (let d = 0; d < 28; d += 1 + (i % 4)) checks.push({ itemId: `drill-${i}`, date: dateOf(now - d * DAY), updatedAt: new Date(now - d * DAY).toISOString() });
  }
  const sessions = [];
  for (let i = 1; i <= 365; i++) {
    if ((i * 7) % 10 >= 7) continue;
    const day = new Date(now - i * DAY);
    const s = new Date(day.getFullYear(), day.getMonth(), day.getDate(), 18 + (i % 3), (i * 13) % 60).getTime();
    sessions.push({ s, e: s + (30 + ((i * 37) % 150)) * MIN });
  }
  sessions.sort((a, b) => a.s - b.s);
  const settings = {
    lang,
    currentGameId: game,
    residencyIntroSeenV1: true,
    guideSeen: true,
    ...(recent ? { recentOpponents: [chars[3].id, chars[1].id, "char-gone", chars[5].id] } : {}),
    ...extraSettings,
  };
  return {
    ...base,
    "toravel.matchlogs.v1": JSON.stringify(records),
    "toravel.sheets.v1": JSON.stringify(sheetList),
    "toravel.practice.v1": JSON.stringify(drillList),
    "toravel.practicechecks.v1": JSON.stringify(checks),
    "toravel.playtime.v1": JSON.stringify(sessions),
    "toravel.settings.v1": JSON.stringify(settings),
    "toravel.guideAuto": "done",
  };
}

/** A first start: only the language chosen. */
export function emptyStore({ lang = "ja" } = {}) {
  return { "toravel.settings.v1": JSON.stringify({ lang, residencyIntroSeenV1: true, guideSeen: true }), "toravel.guideAuto": "done" };
}
