// A loopback stand-in for the battle-log service of bbc_battlelog_test.sh, over HTTPS with the
// run's throw-away certificate, on an ephemeral port. It serves the battle-log page of each
// profile the way the service's pages carry their data (a "__NEXT_DATA__" script element):
//   <sid>: a document of over a megabyte that we write here (GOOD_SID below);
//   <other sid>: a page whose document is not a battle log (status 403, no list), as after a
//   sign-in has expired.
// Writes into <out-dir>: "port", "expected.json" (what the import must make of the good document,
// and its length) and "requests.log" (one line per request).
// Usage: node bbc-battlelog-server.mjs <cert.pem> <key.pem> <out-dir> <good-sid>
import fs from "node:fs";
import https from "node:https";
import path from "node:path";

const [certFile, keyFile, outDir, GOOD_SID] = process.argv.slice(2);
const requests = path.join(outDir, "requests.log");
fs.writeFileSync(requests, "");

// Tool names, character ids and the English names the pages know them by.
const CHARS = [
  ["ryu", 1, "Ryu"], ["luke", 2, "Luke"], ["jamie", 3, "Jamie"], ["chunli", 4, "Chun-Li"],
  ["guile", 5, "Guile"], ["kimberly", 6, "Kimberly"], ["juri", 7, "Juri"], ["ken", 8, "Ken"],
  ["blanka", 9, "Blanka"], ["dhalsim", 10, "Dhalsim"], ["honda", 11, "E.Honda"], ["deejay", 12, "Dee Jay"],
  ["manon", 13, "Manon"], ["marisa", 14, "Marisa"], ["jp", 15, "JP"], ["zangief", 16, "Zangief"],
  ["lily", 17, "Lily"], ["cammy", 18, "Cammy"], ["rashid", 19, "Rashid"], ["aki", 20, "A.K.I."],
  ["ed", 21, "Ed"], ["gouki", 22, "Akuma"], ["vega", 23, "M.Bison"], ["terry", 24, "Terry"],
];
const NAMES = ["ナナシ", "Slash/Mod", "김철수", "Zero%20x", "A+B#C", "<b>bold</b>", "quote\"d", "Ω"];

/**
 * The good document: `count` battles, newest first, two minutes apart, each against an opponent
 * of its own (so no two battles make one set). The user is in either slot; a few battles are
 * unranked or carry no battle type; some lack optional fields (the opponent's name, the round
 * results, the playing_* character fields); a few give no record (neither side is the user, no
 * upload time). Each kept battle's expected record goes into `expected`.
 */
function goodDocument(now, count) {
  const list = [];
  const expected = [];
  for (let i = 0; i < count; i++) {
    const at = Math.floor(now / 1000) - 600 - i * 120;
    const mineFirst = i % 2 === 0;
    const [myTool, myId, myEn] = CHARS[i % CHARS.length];
    const [oppTool, oppId, oppEn] = CHARS[(i * 7 + 3) % CHARS.length];
    const oppSid = 3_000_000_000 + i;
    // win 2-1, loss 1-2, win 2-0, loss 0-2, and now and then a draw 1-1
    const pattern = i % 29 === 0 ? [[1, 0], [0, 1]] : [[[1, 0, 1], [0, 1, 0]], [[0, 1, 0], [1, 0, 1]], [[1, 1], [0, 0]], [[0, 0], [1, 1]]][i % 4];
    let [myRounds, oppRounds] = pattern;
    const side = (mine, shortId, name, tool, charId, rounds) => {
      const info = {
        player: { short_id: shortId, fighter_id: name, platform_id: 1 + (i % 3), platform_name: ["Steam", "PlayStation", "Xbox"][i % 3], home_id: 1 },
        round_results: rounds,
        battle_input_type: i % 2,
        battle_input_type_name: i % 2 ? "Modern" : "Classic",
        league_point: 10000 + i,
        league_rank: 30 + (i % 6),
        master_rating: i % 5 === 0 ? 1500 + i : 0,
        master_league: 0,
        character_name: tool.toUpperCase(),
      };
      if (i % 19 === 7) {
        info.character_tool_name = tool;
        info.character_id = charId;
      } else {
        info.playing_character_tool_name = tool;
        info.playing_character_id = charId;
        info.character_tool_name = "random";
        info.character_id = 99;
      }
      if (!mine && i % 13 === 5) delete info.player.fighter_id;
      if (mine && i % 17 === 6) delete info.round_results;
      return info;
    };
    if (i % 17 === 6) myRounds = [];
    const myShortId = i % 101 === 50 ? 1111 : i % 3 === 0 ? GOOD_SID : Number(GOOD_SID);
    const me = side(true, myShortId, "Me", myTool, myId, myRounds);
    const them = side(false, i % 5 === 1 ? String(oppSid) : oppSid, `${NAMES[i % NAMES.length]} ${i}`, oppTool, oppId, oppRounds);
    const type = i % 50 === 3 ? 2 : i % 50 === 4 ? undefined : 1;
    const entry = {
      replay_id: `RPL${String(i).padStart(8, "0")}`,
      uploaded_at: i % 103 === 51 ? undefined : at,
      views: i,
      replay_battle_type: type,
      replay_battle_type_name: type === 1 ? "Ranked Match" : type === 2 ? "Casual Match" : undefined,
      replay_battle_sub_type: 0,
      player1_info: mineFirst ? me : them,
      player2_info: mineFirst ? them : me,
    };
    list.push(entry);
    if (myShortId === 1111 || entry.uploaded_at === undefined) continue;
    const mine = myRounds.filter((r) => r !== 0).length;
    const theirs = oppRounds.filter((r) => r !== 0).length;
    expected.push({
      id: `wavu-${at}-${oppSid}`,
      oppTekkenId: String(oppSid),
      result: mine > theirs ? "win" : mine < theirs ? "loss" : "draw",
      onlineMode: type === 1 ? "ranked" : "unranked",
      yourChar: myEn,
      oppChar: oppEn,
      createdAt: new Date(at * 1000).toISOString(),
    });
  }
  const doc = {
    props: { pageProps: { common: { statusCode: 200, loginUser: { short_id: Number(GOOD_SID) } }, sid: Number(GOOD_SID), current_page: 1, total_page: 1, replay_list: list } },
    page: "/[locale]/profile/[sid]/battlelog",
    query: { locale: "ja-jp", sid: GOOD_SID },
    buildId: "stand-in",
  };
  return { text: JSON.stringify(doc), expected };
}

const refused = JSON.stringify({
  props: { pageProps: { common: { statusCode: 403, message: "Forbidden" } } },
  page: "/[locale]/profile/[sid]/battlelog",
  query: { locale: "ja-jp" },
});

// As the service's pages do: "<" escaped inside the script element, so no text can close it.
const embedded = (doc) => doc.replace(/</g, "\\u003c");
const page = (doc) =>
  `<!doctype html><html><head><title>battlelog</title></head><body><div id="__next"></div>` +
  `<script id="__NEXT_DATA__" type="application/json">${embedded(doc)}</script></body></html>`;

const good = goodDocument(Date.now(), 1500);
const length = embedded(good.text).length;
if (length < 1 << 20) throw new Error(`the document is only ${length} characters`);
fs.writeFileSync(path.join(outDir, "expected.json"), JSON.stringify({ length, records: good.expected }));

const server = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (req, res) => {
  fs.appendFileSync(requests, JSON.stringify({ path: req.url, at: Date.now() }) + "\n");
  const m = /^\/6\/buckler\/ja-jp\/profile\/(\d+)\/battlelog$/.exec(new URL(req.url, "https://127.0.0.1").pathname);
  if (!m) {
    res.writeHead(404, { "Content-Type": "text/plain" });
    res.end("not found");
    return;
  }
  res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
  res.end(page(m[1] === GOOD_SID ? good.text : refused));
});
server.listen(0, "127.0.0.1", () => {
  fs.writeFileSync(path.join(outDir, "port.tmp"), `${server.address().port}\n`);
  fs.renameSync(path.join(outDir, "port.tmp"), path.join(outDir, "port"));
});
