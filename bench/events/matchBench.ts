// Live streams matched to running events: liveHits over 400 streams and 1,000 events that all run
// now, against a plain loop over the same 400,000 pairs that only asks whether the normalised
// stream title contains the event's normalised title, in the same run (median of the rounds; the
// first round, with no title tokens remembered yet, apart).
import type { EventItem } from "../../lib/events/eventItem";
import { eventTokens, liveHits, normaliseText } from "../../lib/streams/eventStreamMatch";
import type { LiveStream } from "../../lib/streams/liveStream";

const EVENTS = 1_000;
const STREAMS = 400;
const ROUNDS = 21;

function mulberry32(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = ["kagurazaka", "battle", "arena", "championship", "ランクマ", "交流会", "night", "masters", "revolution", "鉄拳", "showdown", "evolution", "kings", "queens", "academy", "festival", "対戦会", "grand", "final", "rising"];

export async function main() {
  const rnd = mulberry32(111);
  const pick = () => WORDS[Math.floor(rnd() * WORDS.length)];
  const now = Date.parse("2026-05-20T12:00:00Z");
  const events: EventItem[] = [];
  for (let i = 0; i < EVENTS; i++) {
    events.push({
      id: "e" + i, title: `${pick()} ${pick()} ${10 + (i % 90)}`, kind: "tournament", startsAt: new Date(now - 3_600_000).toISOString(), endsAt: null,
      online: false, region: null, venue: null, fee: null, deadline: null, beginnerOk: false, spectatorOk: false, url: "https://example.org/" + i,
      note: null, verifiedOn: "2026-05-19", country: "JP", tz: null, source: null, organizerCountry: null,
    });
  }
  const streams: LiveStream[] = [];
  for (let i = 0; i < STREAMS; i++) {
    streams.push({
      platform: "youtube", videoId: "v" + i, channelId: "c" + i, channelTitle: "channel " + i, channelIconUrl: null,
      title: `【TEKKEN 8】${pick()} ${pick()} #${10 + (i % 90)} day ${i % 3}`, thumbnailUrl: null, viewerCount: i % 7 === 0 ? null : i * 3,
      startedAt: null, checkedAt: new Date(now - 60_000).toISOString(), lang: "en", watchUrl: null,
    });
  }
  const streamTitles = streams.map((s) => normaliseText(s.title));
  const eventTitles = events.map((e) => normaliseText(e.title));
  let sink = 0;
  const plain: number[] = [];
  const full: number[] = [];
  let first = 0;
  let hits = 0;
  for (let r = 0; r < ROUNDS; r++) {
    let t0 = performance.now();
    let n = 0;
    for (let j = 0; j < eventTitles.length; j++) for (let i = 0; i < streamTitles.length; i++) if (streamTitles[i].includes(eventTitles[j])) n++;
    sink += n;
    plain.push(performance.now() - t0);

    t0 = performance.now();
    const h = liveHits(events, streams, "en", now);
    const took = performance.now() - t0;
    if (r === 0) first = took;
    else full.push(took);
    hits = h.length;
    sink += h.length;
  }
  sink += eventTokens(events[0].title).names.length;
  const median = (xs: number[]) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const p = median(plain);
  const f = median(full);
  console.log(`eventStreamMatch, ${STREAMS} streams x ${EVENTS} events (${hits} events with streams), median of ${ROUNDS}:`);
  console.log(`  plain includes loop over the pairs  ${p.toFixed(2)} ms`);
  console.log(`  liveHits                            ${f.toFixed(2)} ms  (${(f / Math.max(p, 1e-6)).toFixed(2)}x the plain loop)`);
  console.log(`  liveHits, first round               ${first.toFixed(2)} ms  (title tokens not yet remembered)`);
  if (sink === 42) console.log("");
}
