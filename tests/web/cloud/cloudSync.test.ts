import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EXIT_PUSH_KEY, readAccountStash, readMarker, restoreFromCloud, keepLocalData, decideLater, reopenChoice, uploadsAllowed, otherAccountDataOnDevice } from "../../../lib/cloud/cloudSync";
import { syncSignature } from "../../../lib/cloud/signature";
import { ACCOUNT_STASH_PREFIX, K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import { readPlaySessions } from "../../../lib/store/records";
import { exportSnapshot } from "../../../lib/store/snapshot";
import { alice, anon, bob, closeAll, doc, logsIn, matchLog, openPage, sheet, sheetsIn, T0 } from "./syncHarness";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  closeAll();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const at = (s: number) => new Date(T0 + s * 1000).toISOString();

describe("first sign-in", () => {
  it.each([
    {
      name: "an empty device takes the cloud row without asking and reloads",
      local: () => {},
      cloud: () => doc({ sheets: [sheet("c1")] as never }),
      sheets: ["c1"],
      reloads: 1,
    },
    {
      name: "a device with only match logs merges them with the cloud and writes the union back",
      local: () => S.writeJson(K.matchLogs, [matchLog("l1")]),
      cloud: () => doc({ sheets: [sheet("c1")] as never }),
      sheets: ["c1"],
      reloads: 1,
    },
    {
      name: "a full device with no row saves its document",
      local: () => S.writeJson(K.sheets, [sheet("s1")]),
      cloud: () => null,
      sheets: ["s1"],
      reloads: 0,
    },
  ])("$name", async ({ local, cloud, sheets, reloads }) => {
    const page = openPage();
    page.stop();
    local();
    const c = cloud();
    if (c) page.svc.otherDeviceSaves(alice.id, c, at(-100));
    page.svc.signIn(alice);
    await page.reload();
    expect(sheetsIn()).toEqual(sheets);
    expect(page.reloads).toBe(reloads);
    const row = page.svc.row(alice.id)!;
    expect(row).toBeDefined();
    // Whatever this device held is now in the cloud row as well.
    expect((row.data as { sheets: { id: string }[] }).sheets.map((s) => s.id).sort()).toEqual(sheets);
    expect(readMarker()?.userId).toBe(alice.id);
    if (reloads === 0) expect(page.state().kind).toBe("saved");
  });

  it("a full device and a full cloud row merge both without a dialog and write the merged document back", async () => {
    const page = openPage({ user: alice });
    page.stop();
    S.writeJson(K.sheets, [sheet("s1")]);
    page.svc.otherDeviceSaves(alice.id, doc({ sheets: [sheet("c1")] as never }), at(-100));
    await page.reload();
    expect(sheetsIn()).toEqual(["c1", "s1"]);
    expect(page.reloads).toBe(1);
    expect(((page.svc.row(alice.id)!.data as { sheets: unknown[] }).sheets).length).toBe(2);
    // The local document was stashed before the merge (web build: the fallback key holds it).
    expect(page.stashed).toHaveLength(1);
  });

  it("skips the download when the marker names the same row time and signature", async () => {
    const page = openPage({ user: alice });
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    expect(page.state().kind).toBe("saved");
    page.svc.calls = [];
    await page.reload();
    expect(page.state().kind).toBe("saved");
    expect(page.svc.calls).toEqual(["select backups"]);
  });
});

describe("choice when the row holds no document", () => {
  it("asks, can be put off and reopened, and keeping this device writes the local document", async () => {
    const page = openPage({ user: alice });
    page.stop();
    S.writeJson(K.sheets, [sheet("s1")]);
    page.svc.otherDeviceSaves(alice.id, null, at(-100));
    await page.reload();
    expect(page.state().kind).toBe("choose");
    decideLater();
    expect(page.state().kind).toBe("postponed");
    reopenChoice();
    expect(page.state().kind).toBe("choose");
    keepLocalData();
    await page.settle();
    expect(page.state().kind).toBe("saved");
    expect((page.svc.row(alice.id)!.data as { sheets: { id: string }[] }).sheets.map((s) => s.id)).toEqual(["s1"]);
  });
});

describe("saving", () => {
  it("saves 3 s after an edit, coalescing a burst into one write", async () => {
    const page = openPage({ user: alice });
    await page.settle();
    expect(page.state().kind).toBe("ready");
    page.svc.calls = [];
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(1000);
    S.writeJson(K.sheets, [sheet("s1"), sheet("s2")]);
    await page.advance(2999);
    expect(page.svc.calls).toEqual([]);
    await page.advance(1);
    expect(page.svc.calls).toEqual(["upsert backups"]);
    expect(page.state()).toEqual({ kind: "saved", at: expect.any(String) });
  });

  it.each([
    { name: "a service error", prepare: (p: ReturnType<typeof openPage>) => void (p.svc.failNext = 1) },
    { name: "a lapsed sign-in", prepare: (p: ReturnType<typeof openPage>) => void (p.svc.session = null) },
  ])("goes pending on $name and retries 30 s later", async ({ prepare }) => {
    const page = openPage({ user: alice });
    await page.settle();
    const session = page.svc.session;
    prepare(page);
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    expect(page.state().kind).toBe("pending");
    page.svc.session = session;
    await page.advance(29_999);
    expect(page.state().kind).toBe("pending");
    await page.advance(1);
    expect(page.state().kind).toBe("saved");
    expect(page.svc.row(alice.id)).toBeDefined();
  });

  it("on a conflict after another device saved, merges the row and writes the union with the row's time", async () => {
    const page = openPage({ user: alice });
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    page.svc.otherDeviceSaves(alice.id, doc({ sheets: [sheet("s1"), sheet("other")] as never }), at(50));
    S.writeJson(K.matchLogs, [matchLog("l1")]);
    await page.advance(3000);
    // The union went back as a conditional write on the other device's row time.
    expect(page.svc.row(alice.id)!.updated_at).not.toBe(at(50));
    const cloud = page.svc.row(alice.id)!.data as { sheets: { id: string }[]; matchLogs: { id: string }[] };
    expect(cloud.sheets.map((s) => s.id).sort()).toEqual(["other", "s1"]);
    expect(cloud.matchLogs.map((l) => l.id)).toEqual(["l1"]);
    expect(sheetsIn()).toEqual(["other", "s1"]);
    expect(logsIn()).toEqual(["l1"]);
    expect(page.reloads).toBe(1);
  });

  it("a focus check at most once a minute notices another device's save", async () => {
    const page = openPage({ user: alice });
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    page.svc.otherDeviceSaves(alice.id, doc({ sheets: [sheet("s1"), sheet("other")] as never }), at(50));
    page.target.dispatchEvent(new Event("focus"));
    await page.settle();
    expect(sheetsIn()).toEqual(["other", "s1"]);
    page.svc.otherDeviceSaves(alice.id, doc({ sheets: [sheet("s1"), sheet("other"), sheet("third")] as never }), at(70));
    page.svc.calls = [];
    page.target.dispatchEvent(new Event("focus"));
    await page.settle();
    expect(page.svc.calls).toEqual([]);
  });

  it("a focus check asks again exactly a minute after the last one, not 59.999 s after it", async () => {
    const page = openPage({ user: alice });
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    const focus = async () => {
      page.svc.calls = [];
      page.target.dispatchEvent(new Event("focus"));
      await page.settle();
      return page.svc.calls;
    };
    expect(await focus()).toEqual(["select backups"]);
    await page.advance(59_999);
    expect(await focus()).toEqual([]);
    await page.advance(1);
    expect(await focus()).toEqual(["select backups"]);
    expect(page.reloads).toBe(0);
  });
});

describe("restores", () => {
  it("two restores within 15 s reload the page only once", async () => {
    const page = openPage({ user: alice });
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    page.svc.otherDeviceSaves(alice.id, doc({ sheets: [sheet("s1"), sheet("x")] as never }), at(20));
    expect(await restoreFromCloud()).toEqual({ error: null });
    expect(page.reloads).toBe(1);
    await page.advance(5000);
    expect(await restoreFromCloud()).toEqual({ error: null });
    expect(page.reloads).toBe(1);
    expect(page.session.getItem("toravel.restoredNotice")).toBe("1");
  });

  it("a quota failure in the middle of a restore leaves the local document as it was", async () => {
    const page = openPage({ user: alice, quota: 60_000 });
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    const before = JSON.stringify(exportSnapshot().sheets);
    const big = "x".repeat(70_000);
    page.svc.otherDeviceSaves(alice.id, doc({ sheets: [sheet("s1"), sheet("big", { notes: [{ id: "n", text: big, order: 0 }] })] as never }), at(20));
    const r = await restoreFromCloud();
    expect(r.error).toBeTruthy();
    expect(JSON.stringify(exportSnapshot().sheets)).toBe(before);
    expect(page.state().kind).toBe("error");
  });

  it("keeps the pre-restore stash through a restore that runs short of space", async () => {
    const page = openPage({ user: alice, quota: 56_000 });
    S.writeJson(K.sheets, [sheet("s1", { notes: [{ id: "n", text: "a".repeat(20_000), order: 0 }] })]);
    await page.advance(3000);
    const before = JSON.stringify(exportSnapshot().sheets);
    page.svc.otherDeviceSaves(alice.id, doc({ sheets: [sheet("s1", { notes: [{ id: "n", text: "a".repeat(20_000), order: 0 }] }), sheet("s2", { notes: [{ id: "m", text: "b".repeat(20_000), order: 0 }] })] as never }), at(20));
    const r = await restoreFromCloud();
    expect(r.error).toBeTruthy();
    expect(page.storage.getItem(K.preRestoreStash)).not.toBeNull();
    expect(JSON.stringify(exportSnapshot().sheets)).toBe(before);
  });

  it("stashes a document that holds only match logs before a restore", async () => {
    const page = openPage({ user: alice });
    S.writeJson(K.matchLogs, [matchLog("l1")]);
    await page.advance(3000);
    page.svc.otherDeviceSaves(alice.id, doc({ matchLogs: [matchLog("l1"), matchLog("l2")] as never }), at(20));
    await restoreFromCloud();
    expect(page.stashed).toHaveLength(1);
    expect(JSON.parse(page.stashed[0]).matchLogs.map((l: { id: string }) => l.id)).toEqual(["l1"]);
    expect(logsIn()).toEqual(["l1", "l2"]);
  });
});

describe("exit push", () => {
  it("sends the document on page hide and recognises the row as its own at the next start", async () => {
    const sent: { url: string; init: RequestInit }[] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return new Response("[]");
    });
    const page = openPage({ user: alice });
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    S.writeJson(K.sheets, [sheet("s1"), sheet("s2")]);
    page.target.dispatchEvent(new Event("pagehide"));
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe("http://127.0.0.1:9/rest/v1/backups?on_conflict=user_id");
    const headers = sent[0].init.headers as Record<string, string>;
    expect(headers).toMatchObject({ apikey: "anon-key", Authorization: "Bearer at-user-alice", Prefer: "resolution=merge-duplicates" });
    expect(sent[0].init.keepalive).toBe(true);
    const body = JSON.parse(String(sent[0].init.body));
    const exit = JSON.parse(page.storage.getItem(EXIT_PUSH_KEY)!);
    expect(exit).toMatchObject({ userId: alice.id, at: body.updated_at, sig: syncSignature(exportSnapshot()), sigVer: 12 });
    // The gateway stores the push; the next start needs no download.
    page.svc.otherDeviceSaves(alice.id, body.data, body.updated_at);
    page.svc.calls = [];
    await page.reload();
    expect(page.state().kind).toBe("saved");
    expect(page.svc.calls).toEqual(["select backups"]);
    expect(page.storage.getItem(EXIT_PUSH_KEY)).toBeNull();
  });
});

describe("account switch", () => {
  it("parks one account's data and play sessions, and brings them back when it signs in again", async () => {
    const page = openPage({ user: alice });
    S.writeJson(K.sheets, [sheet("a1")]);
    S.writeJson(K.playtime, [{ s: 1000, e: 5000 }]);
    await page.advance(3000);
    expect(page.state().kind).toBe("saved");

    page.svc.signIn(bob);
    await page.settle();
    expect(page.reloads).toBe(1);
    expect(sheetsIn()).toEqual([]);
    expect(readPlaySessions()).toEqual([]);
    const parked = readAccountStash(alice.id)!;
    expect(parked.backup.sheets.map((s) => s.id)).toEqual(["a1"]);
    expect(parked.playSessions).toEqual([{ s: 1000, e: 5000 }]);
    expect(page.session.getItem("toravel.accountSwitchedNotice")).toBe("1");

    await page.reload();
    S.writeJson(K.sheets, [sheet("b1")]);
    await page.advance(3000);
    expect(page.svc.row(bob.id)).toBeDefined();
    expect(otherAccountDataOnDevice(bob.id)).toBe(false);
    expect(uploadsAllowed(true)).toBe(true);

    page.svc.signIn(alice);
    await page.settle();
    expect(page.reloads).toBe(2);
    expect(sheetsIn()).toEqual(["a1"]);
    expect(readPlaySessions()).toEqual([{ s: 1000, e: 5000 }]);
    expect(readAccountStash(bob.id)!.backup.sheets.map((s) => s.id)).toEqual(["b1"]);
    await page.reload();
    expect(page.state().kind).toBe("saved");
    // The stash came back whole, so the leftover copy is dropped.
    expect(page.storage.getItem(ACCOUNT_STASH_PREFIX + alice.id)).toBeNull();
  });

  it("stops with a message when the parked copy cannot be saved", async () => {
    const page = openPage({ user: alice, quota: 20_000 });
    S.writeJson(K.sheets, [sheet("a1", { notes: [{ id: "n", text: "y".repeat(12_000), order: 0 }] })]);
    await page.advance(3000);
    page.svc.signIn(bob);
    await page.settle();
    expect(page.state()).toEqual({ kind: "error", message: "別のアカウントのデータをこの端末に保存できませんでした（空き容量を確認してください）" });
    expect(sheetsIn()).toEqual(["a1"]);
    expect(page.reloads).toBe(0);
  });

  it("an anonymous user's data goes to the account it was being linked to", async () => {
    const page = openPage({ user: anon });
    await page.settle();
    expect(JSON.parse(page.storage.getItem(K.contribOwner)!)).toEqual({ u: anon.id, anon: true });
    S.writeJson(K.sheets, [sheet("n1")]);
    page.storage.setItem(K.accountTransfer, JSON.stringify({ fromUid: anon.id, startedAt: page.clock.now }));
    page.svc.signIn(alice);
    await page.settle();
    expect(page.reloads).toBe(0);
    expect(JSON.parse(page.storage.getItem(K.contribOwner)!)).toEqual({ u: alice.id, anon: false });
    expect(page.storage.getItem(K.accountTransfer)).toBeNull();
    expect((page.svc.row(alice.id)!.data as { sheets: { id: string }[] }).sheets.map((s) => s.id)).toEqual(["n1"]);
  });
});

describe("a row created elsewhere after this device found none", () => {
  it("is merged, not overwritten, by this device's first save", async () => {
    const page = openPage({ user: alice });
    await page.settle();
    expect(page.state().kind).toBe("ready");
    page.svc.otherDeviceSaves(alice.id, doc({ sheets: [sheet("from-a")] as never }), at(10));
    S.writeJson(K.sheets, [sheet("from-b")]);
    await page.advance(3000);
    const cloud = page.svc.row(alice.id)!.data as { sheets: { id: string }[] };
    expect(cloud.sheets.map((s) => s.id).sort()).toEqual(["from-a", "from-b"]);
    expect(sheetsIn()).toEqual(["from-a", "from-b"]);
  });
});

describe("sign-in edge cases", () => {
  it.each([
    { name: "another account's restore is pending", pending: "user-zed", stash: false, message: "前のアカウントのデータの取り込みが終わっていません。先ほどのアカウントでログインし直してください" },
    { name: "this account's parked copy is missing", pending: alice.id, stash: false, message: "アカウント切替のデータの取り込みが完了していません。アプリを再起動すると再試行します" },
  ])("stops with a message when $name", async ({ pending, message }) => {
    const page = openPage({ user: alice });
    page.stop();
    page.storage.setItem(K.pendingAccountRestore, JSON.stringify({ targetUid: pending }));
    await page.reload();
    expect(page.state()).toEqual({ kind: "error", message });
  });

  it("shows a service error and runs the check again 30 s later", async () => {
    const page = openPage({ user: alice });
    page.stop();
    page.svc.failNext = 2;
    await page.reload();
    expect(page.state()).toEqual({ kind: "error", message: "network down" });
    await page.advance(30_000);
    expect(page.state().kind).toBe("ready");
  });
});

describe("exit push size", () => {
  it("asks the request to outlive the page only below 60,000 characters", async () => {
    const sent: RequestInit[] = [];
    vi.stubGlobal("fetch", async (_url: string, init: RequestInit) => {
      sent.push(init);
      return new Response("[]");
    });
    const page = openPage({ user: alice });
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    S.writeJson(K.sheets, [sheet("s1", { notes: [{ id: "n", text: "z".repeat(60_000), order: 0 }] })]);
    page.target.dispatchEvent(new Event("pagehide"));
    expect(sent).toHaveLength(1);
    expect(sent[0].keepalive).toBe(false);
  });
});

describe("gates for other modules", () => {
  it("allow uploads for a real account only once it is in step with its own marker", async () => {
    const page = openPage({ user: alice });
    expect(uploadsAllowed(true)).toBe(false);
    await page.settle();
    expect(page.state().kind).toBe("ready");
    expect(uploadsAllowed(true)).toBe(false);
    S.writeJson(K.sheets, [sheet("s1")]);
    await page.advance(3000);
    expect(uploadsAllowed(true)).toBe(true);
    expect(otherAccountDataOnDevice("user-other")).toBe(true);
  });
});
