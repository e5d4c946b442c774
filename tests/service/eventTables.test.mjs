// The public listings of events and streams: anyone reads them, only the service role writes them.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { raw, signedInPage } from "./helpers.mjs";

let svc;
before(async () => {
  svc = await startService();
  await svc.query("INSERT INTO public.tekken_events (id, title, kind, starts_at, url) VALUES ('e1', 'Cup 15', 'tournament', '2026-05-20', 'https://example.org/e1')");
  await svc.query("INSERT INTO public.game_events (game_id, id, title, starts_at, url) VALUES ('sf6', 'e1', 'SF Cup', '2026-05-20', 'https://example.org/s1')");
  await svc.query("INSERT INTO public.tekken_events_version (id, version) VALUES (1, 3)");
  await svc.query("INSERT INTO public.game_events_version (game_id, version) VALUES ('sf6', 2)");
  await svc.query("INSERT INTO public.game_live_streams (game_id, video_id, channel_title, title, checked_at) VALUES ('sf6', 'v1', 'ch', 't', '2026-05-20T00:00:00Z')");
});
after(async () => {
  await svc?.stop();
});

const TABLES = [
  ["tekken_events", { id: "e2", title: "x", starts_at: "2026-05-21", url: "https://example.org/x" }, "id=eq.e1", { title: "changed" }],
  ["game_events", { game_id: "sf6", id: "e2", title: "x", starts_at: "2026-05-21", url: "https://example.org/x" }, "id=eq.e1", { title: "changed" }],
  ["tekken_events_version", { id: 1, version: 9 }, "id=eq.1", { version: 9 }],
  ["game_events_version", { game_id: "tekken8", version: 9 }, "game_id=eq.sf6", { version: 9 }],
  ["game_live_streams", { game_id: "sf6", video_id: "v2", channel_title: "c", title: "t", checked_at: "2026-05-20T00:00:00Z" }, "video_id=eq.v1", { title: "changed" }],
];

test("anyone reads every listing, signed in or not", async () => {
  const user = await signedInPage(svc, "reader@test");
  for (const [table] of TABLES) {
    for (const token of [null, user.token]) {
      const r = await raw(svc, "GET", `/rest/v1/${table}?select=*`, { token });
      assert.equal(r.status, 200, table);
      assert.equal(r.body.length, 1, table);
    }
  }
});

test("neither a visitor nor a signed-in user writes, changes or removes a row; the service role does", async () => {
  const user = await signedInPage(svc, "writer@test");
  for (const [table, row, match, change] of TABLES) {
    const snapshot = async () => (await svc.query(`SELECT * FROM public.${table}`)).rows;
    const before = await snapshot();
    for (const token of [null, user.token]) {
      const add = await raw(svc, "POST", `/rest/v1/${table}`, { token, body: row });
      assert.ok(add.status === 401 || add.status === 403, `${table} insert ${add.status}`);
      await raw(svc, "PATCH", `/rest/v1/${table}?${match}`, { token, body: change });
      await raw(svc, "DELETE", `/rest/v1/${table}?${match}`, { token });
    }
    assert.deepEqual(await snapshot(), before, `${table} unchanged`);
    const key = { apikey: svc.serviceKey, token: svc.serviceKey };
    const served = await raw(svc, "PATCH", `/rest/v1/${table}?${match}`, { ...key, body: change, headers: { Prefer: "return=representation" } });
    assert.equal(served.status, 200, `${table} service update`);
    assert.equal(served.body.length, 1, `${table} service update`);
    for (const [k, v] of Object.entries(change)) assert.equal(String(served.body[0][k]), String(v), `${table}.${k}`);
  }
});
