import { describe, expect, it, vi } from "vitest";
import * as S from "../../../lib/store/localStore";
import { K } from "../../../lib/store/keys";
import { backupFileName, exportBackupFile, importBackupFile, importBackupText } from "../../../lib/settings/backupFile";
import { exportSnapshot, RESTORED_NOTICE_FLAG, snapshotSignatureForTests } from "../../../lib/store/snapshot";
import { freshStore } from "./helpers";
import { fillStore } from "./fixture";

describe("backup file", () => {
  it("names the file by local date and time, zero-padded", () => {
    expect(backupFileName(new Date(2026, 1, 3, 9, 5))).toBe("toravel-backup-2026-02-03-0905.json");
  });

  it("exports through the save picker, falls back to a download, and stays silent on cancel", async () => {
    freshStore();
    await fillStore();
    const at = new Date(2026, 1, 3, 9, 5);
    const written: string[] = [];
    const picker = vi.fn(async () => ({
      name: "mine.json",
      createWritable: async () => ({ write: async (d: string | Blob) => void written.push(String(d)), close: async () => {} }),
    }));
    const download = vi.fn();
    expect(await exportBackupFile("en", { showSaveFilePicker: picker, download }, at)).toBe("✓ Saved (mine.json)");
    expect(picker.mock.calls[0]).toEqual([{ suggestedName: "toravel-backup-2026-02-03-0905.json", types: [{ description: "JSON", accept: { "application/json": [".json"] } }] }]);
    expect(written[0]).toBe(JSON.stringify(JSON.parse(written[0]), null, 2));
    expect(download).not.toHaveBeenCalled();

    const abort = Object.assign(new Error("x"), { name: "AbortError" });
    expect(await exportBackupFile("en", { showSaveFilePicker: async () => Promise.reject(abort), download }, at)).toBeNull();
    expect(download).not.toHaveBeenCalled();

    const status = await exportBackupFile("ja", { showSaveFilePicker: async () => Promise.reject(new Error("no")), download }, at);
    expect(status).toBe("✓ ダウンロードフォルダに保存しました（toravel-backup-2026-02-03-0905.json）");
    expect(download.mock.calls[0][1]).toBe("toravel-backup-2026-02-03-0905.json");
  });

  it("round-trips the whole document through an exported file into an empty store", async () => {
    freshStore();
    await fillStore();
    const original = exportSnapshot();
    let text = "";
    await exportBackupFile("en", { download: (t) => (text = t) });
    freshStore();
    vi.useFakeTimers();
    try {
      const session = new Map<string, string>();
      const reload = vi.fn();
      const out = await importBackupFile({ text: async () => text }, "en", { session: { setItem: (k, v) => void session.set(k, v) }, reload });
      expect(out).toEqual({ ok: true, status: "✓ Restored. Reloading…" });
      expect(session.get(RESTORED_NOTICE_FLAG)).toBe("1");
      vi.advanceTimersByTime(899);
      expect(reload).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(reload).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
    expect(snapshotSignatureForTests(exportSnapshot())).toBe(snapshotSignatureForTests(original));
  });

  it("answers a foreign or damaged file with the clear message and changes nothing", async () => {
    const t = freshStore();
    await fillStore();
    const before = JSON.stringify(t.storage.dump());
    const cases: Array<[string, string]> = [
      [JSON.stringify({ app: "other", sheets: [], games: [], characters: [] }), "⚠ Import failed: This is not a TORAVEL backup file."],
      [JSON.stringify({ app: "toravel", sheets: [], games: [] }), "⚠ Import failed: This is not a TORAVEL backup file."],
      ["[]", "⚠ Import failed: This is not a TORAVEL backup file."],
    ];
    for (const [text, status] of cases) expect(importBackupText(text, "en")).toEqual({ ok: false, status });
    const broken = importBackupText('{"app":"toravel", "sheets": [', "en");
    expect(broken.ok).toBe(false);
    expect(broken.status.startsWith("⚠ Import failed: ")).toBe(true);
    expect(broken.status.length).toBeGreaterThan("⚠ Import failed: ".length);
    const reload = vi.fn();
    const unreadable = await importBackupFile({ text: async () => Promise.reject(new Error("read error")) }, "ja", { reload });
    expect(unreadable).toEqual({ ok: false, status: "⚠ 復元に失敗: read error" });
    expect(JSON.stringify(t.storage.dump())).toBe(before);
    expect(reload).not.toHaveBeenCalled();
  });

  it("reports a storage failure during import and keeps the store as it was", async () => {
    const t = freshStore();
    await fillStore();
    const big = { app: "toravel", sheets: [], games: [], characters: [], matchLogs: [{ id: "m", createdAt: "2026-01-01T00:00:00.000Z", memo: "x".repeat(10_000) }] };
    const before = JSON.stringify(t.storage.dump());
    t.storage.quota = t.storage.usage + 100;
    const out = importBackupText(JSON.stringify(big), "en");
    expect(out.ok).toBe(false);
    expect(out.status).toMatch(/^⚠ Import failed: .*quota/i);
    expect(JSON.stringify(t.storage.dump())).toBe(before);
    expect(S.readList(K.matchLogs).length).toBe(1);
  });
});
