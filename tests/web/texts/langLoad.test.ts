import { describe, expect, it, vi } from "vitest";
import { langTable } from "../../../lib/texts/langTables";
import { langTableFromFiles } from "../../../scripts/langTexts.mjs";
import { LANGS } from "../../../lib/texts/texts";

describe("one language's texts", () => {
  it.each(LANGS)("the build's module of %s holds what the whole table gives that language", (lang) => {
    expect(langTableFromFiles(lang)).toEqual(langTable(lang));
  });

  it("are loaded on demand: the shown language stays until the chosen one's texts are in", async () => {
    vi.resetModules();
    for (const lang of LANGS) vi.doMock(`virtual:toravel-texts/${lang}`, () => ({ default: langTable(lang) }));
    const { configureStore, readSettings } = await import("../../../lib/store/localStore");
    const { MemoryStorage } = await import("../../../lib/store/memoryStorage");
    const texts = await import("../../../lib/texts/texts");
    configureStore({ storage: new MemoryStorage(), events: null });

    expect(texts.lookupText("common.settings", "ja")).toBe("common.settings");
    await texts.loadTexts("ja");
    expect(texts.textsLoadedForTests("en")).toBe(false);
    // A language still loading reads as one that is in, never as keys.
    expect(texts.lookupText("common.settings", "en")).toBe(langTable("ja").texts["common.settings"]);

    let notified = 0;
    texts.subscribeTexts(() => notified++);
    texts.setLang("en");
    expect(readSettings()).toMatchObject({ lang: "en", cmdNotation: "std" });
    expect(texts.shownLang()).toBe("ja");
    await vi.waitFor(() => expect(notified).toBe(1));
    expect(texts.shownLang()).toBe("en");
    expect(texts.lookupText("common.settings", "en")).toBe("Settings");
    expect(texts.textsLoadedForTests("ko")).toBe(false);
    vi.resetModules();
  });

  it("fall back to another language when the chosen one's cannot be loaded", async () => {
    vi.resetModules();
    vi.doMock("virtual:toravel-texts/ko", () => {
      throw new Error("offline");
    });
    vi.doMock("virtual:toravel-texts/ja", () => {
      throw new Error("offline");
    });
    vi.doMock("virtual:toravel-texts/en", () => ({ default: langTable("en") }));
    const { configureStore, patchSettings } = await import("../../../lib/store/localStore");
    const { MemoryStorage } = await import("../../../lib/store/memoryStorage");
    const texts = await import("../../../lib/texts/texts");
    configureStore({ storage: new MemoryStorage(), events: null });
    patchSettings({ lang: "ko" });

    await texts.loadFirstTexts("ko");
    // Neither Korean nor Japanese came in: English, not keys.
    expect(texts.textsLoadedForTests("ko")).toBe(false);
    expect(texts.shownLang()).toBe("en");
    expect(texts.lookupText("common.settings", "ko")).toBe("Settings");
    vi.resetModules();
  });
});
