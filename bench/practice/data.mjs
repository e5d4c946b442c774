// 500 drills and a year of check-offs and tagged match records, from a fixed pseudo-random sequence:
// the data of the practice benchmarks.
const DAY = 86_400_000;
const LABELS = ["exPunish", "exWhiffPunish", "exLowGuard", "exThrowBreak", "exAntiMash", "exCombo", "exSidestep", "exInput", "hitConfirm", "charControl"];
const OPPS = ["char-jin", "char-kazuya", "char-king", "char-nina", "char-paul", "char-law"];

function rng(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

const pad = (n) => String(n).padStart(2, "0");
const dateOf = (ms) => { const d = new Date(ms); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };

export function practiceData(now, { drills = 500, records = 3000 } = {}) {
  const r = rng(126);
  const list = [];
  for (let i = 0; i < drills; i++) {
    const at = new Date(now - 400 * DAY + i * 60_000).toISOString();
    const d = { id: `prac-${i}`, gameId: "tekken8", name: `Drill ${i} 下段を見てからガード`, order: i, createdAt: at, updatedAt: at };
    if (i % 3 === 0) d.memo = "ランダム再生で10回連続".repeat(1 + (i % 4));
    if (i % 2 === 0) d.label = LABELS[i % LABELS.length];
    if (i % 5 === 0) d.charId = OPPS[i % OPPS.length];
    if (i % 17 === 0) d.srcId = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    if (i % 23 === 0) d.archivedAt = at;
    list.push(d);
  }
  const checks = [];
  // A year of days; on each about 30 drills are checked off.
  for (let day = 0; day < 365; day++) {
    const date = dateOf(now - day * DAY);
    for (let k = 0; k < 30; k++) {
      const id = `prac-${Math.floor(r() * drills)}`;
      checks.push({ itemId: id, date, updatedAt: new Date(now - day * DAY).toISOString(), ...(r() < 0.1 ? { memo: "できた" } : {}) });
    }
  }
  const seen = new Set();
  const uniq = checks.filter((c) => !seen.has(c.itemId + c.date) && seen.add(c.itemId + c.date));
  const logs = [];
  for (let i = 0; i < records; i++) {
    const at = new Date(now - Math.floor(r() * 365 * DAY)).toISOString();
    const rec = { id: `mlog-${i}`, gameId: "tekken8", yourCharId: "char-bryan", oppCharId: OPPS[i % OPPS.length], result: r() < 0.5 ? "win" : "loss", source: "manual", createdAt: at };
    if (r() < 0.6) rec.tags = [LABELS[Math.floor(r() * 8)], "attack"];
    logs.push(rec);
  }
  return { drills: list, checks: uniq, logs, chars: ["Jin", "Kazuya", "King", "Nina", "Paul", "Law", "Bryan"].map((en) => ({ id: "char-" + en.toLowerCase(), gameId: "tekken8", name: en, nameEn: en })) };
}
