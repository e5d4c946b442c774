// The public page row's limits in the database: each refused with a message naming the limit; a
// stats-only update of a row whose older notes have aged out still passes.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { signedInPage } from "./helpers.mjs";

let svc;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc?.stop();
});

const dayKey = (daysAgo) => new Date(Date.now() - daysAgo * 86_400_000).toISOString().slice(0, 10);

test("bio, handles and day notes over their limits are refused with the limit's message", async () => {
  const p = await signedInPage(svc, "pp-limits@test");
  const cases = [
    ["bio of 200", { bio: "あ".repeat(200) }, null],
    ["bio of 201", { bio: "あ".repeat(201) }, "bio: at most 200 characters"],
    ["X handle of 15", { x_handle: "abc_DEF_0123456" }, null],
    ["X handle of 16", { x_handle: "abc_DEF_01234567" }, "x_handle: 0 to 15 of A-Z a-z 0-9 _"],
    ["X handle with a hyphen", { x_handle: "a-b" }, "x_handle: 0 to 15 of A-Z a-z 0-9 _"],
    ["Discord in upper case", { discord: "Name" }, "discord: 0 to 32 of a-z 0-9 _ ."],
    ["Discord of 32", { discord: "a.".repeat(16) }, null],
    ["note title of 60", { day_notes: { [dayKey(0)]: { t: "x".repeat(60) } } }, null],
    ["note title of 61", { day_notes: { [dayKey(0)]: { t: "x".repeat(61) } } }, "day_notes: a title is at most 60 characters"],
    ["plain-text note of 61", { day_notes: { [dayKey(0)]: "x".repeat(61) } }, "day_notes: a title is at most 60 characters"],
    ["diary body of 500", { day_notes: { [dayKey(1)]: { t: "t", b: "y".repeat(500) } } }, null],
    ["diary body of 501", { day_notes: { [dayKey(1)]: { t: "t", b: "y".repeat(501) } } }, "day_notes: a diary body is at most 500 characters"],
    ["note of 29 days ago", { day_notes: { [dayKey(29)]: { t: "ok" } } }, null],
    ["note of 40 days ago", { day_notes: { [dayKey(40)]: { t: "old" } } }, "day_notes: only the last 30 days are kept"],
    ["key that is not a date", { day_notes: { tomorrow: { t: "x" } } }, "day_notes: keys are dates YYYY-MM-DD"],
    ["notes that are a list", { day_notes: ["x"] }, "day_notes: must be an object"],
  ];
  for (const [name, change, want] of cases) {
    const { error } = await p.client.from("public_pages").upsert({ user_id: p.user.id, show_day_notes: true, ...change }, { onConflict: "user_id" });
    if (want === null) assert.equal(error, null, name);
    else assert.equal(error?.message, want, name);
  }
});

test("a stats-only update passes although the stored notes have aged out", async () => {
  const p = await signedInPage(svc, "pp-aged@test");
  // A row saved two months ago, its note as old as that now (written past the check, as time would).
  await svc.query("ALTER TABLE public.public_pages DISABLE TRIGGER public_pages_check");
  await svc.query("INSERT INTO public.public_pages (user_id, is_public, day_notes, published_at) VALUES ($1, true, $2, now())", [p.user.id, { [dayKey(60)]: { t: "old" } }]);
  await svc.query("ALTER TABLE public.public_pages ENABLE TRIGGER public_pages_check");
  const { error } = await p.client.from("public_pages").update({ stats: { v: 1 } }).eq("user_id", p.user.id).eq("is_public", true);
  assert.equal(error, null);
  const { rows } = await svc.query("SELECT stats, published_at IS NOT NULL AS published FROM public.public_pages WHERE user_id = $1", [p.user.id]);
  assert.deepEqual(rows, [{ stats: { v: 1 }, published: true }]);
});

test("what every visitor downloads is bounded: name, stats, note keys and days ahead", async () => {
  const p = await signedInPage(svc, "pp-bounds@test");
  const stats = (bytes) => ({ v: 1, pad: "x".repeat(bytes - 20) });
  const cases = [
    ["name of 64", { name: "名".repeat(64) }, null],
    ["name of 3,000,000", { name: "n".repeat(3_000_000) }, "name: at most 64 characters"],
    ["stats of 60 KiB", { stats: stats(60 * 1024) }, null],
    ["stats of 8 MB", { stats: stats(8_000_000) }, "stats: at most 64 KiB"],
    ["a note with an extra key", { day_notes: { [dayKey(0)]: { t: "x", blob: "y".repeat(1000) } } }, "day_notes: a note is {t, b}"],
    ["a body that is no text", { day_notes: { [dayKey(0)]: { t: "x", b: { deep: 1 } } } }, "day_notes: a title and a body are text"],
    ["a note for tomorrow", { day_notes: { [dayKey(-1)]: { t: "ahead of UTC" } } }, null],
    ["a note for next year", { day_notes: { [dayKey(-365)]: { t: "future" } } }, "day_notes: no day after tomorrow"],
  ];
  for (const [name, change, want] of cases) {
    const { error } = await p.client.from("public_pages").upsert({ user_id: p.user.id, show_day_notes: true, ...change }, { onConflict: "user_id" });
    if (want === null) assert.equal(error, null, name);
    else assert.equal(error?.message, want, name);
  }
});
