import { describe, expect, it } from "vitest";
import { acceleratorOf, displayAccelerator, storedHotkey } from "../../../lib/settings/hotkey";
import { deriveAlias, normaliseAlias, normaliseDisplayName } from "../../../lib/settings/scanWindow";
import { fragmentTarget } from "../../../lib/settings/SettingsPage";

const press = (code: string, mods: string) => ({
  code,
  ctrlKey: mods.includes("c"),
  altKey: mods.includes("a"),
  shiftKey: mods.includes("s"),
  metaKey: mods.includes("m"),
});

describe("hot-key capture", () => {
  it.each([
    ["Digit1", "cs", "Control+Shift+1"],
    ["KeyK", "", null],
    ["Space", "cs", null],
    ["F12", "a", "Alt+F12"],
    ["F13", "c", null],
    ["KeyA", "mcsa", "Control+Alt+Shift+Super+A"],
    ["Numpad1", "c", null],
    ["ShiftLeft", "s", null],
  ])("%s with %j gives %s", (code, mods, want) => expect(acceleratorOf(press(code, mods))).toBe(want));

  it("shows Control as Ctrl and Super as Cmd", () => {
    expect(displayAccelerator("Control+Super+F5")).toBe("Ctrl + Cmd + F5");
    expect(storedHotkey(undefined)).toBe("Control+Shift+K");
    expect(storedHotkey("  ")).toBe("Control+Shift+K");
  });
});

describe("scan window alias and names", () => {
  it.each([
    ["Main Preview", "CaptureViewerApplication", "CaptureViewe"],
    ["Game Capture", "Studio", "Studio"],
    ["Windowed Projector (Preview)", "oBs64", "OBS"],
    ["my obs scene", "Viewer", "OBS"],
    ["  Elgato  ", "", "Elgato"],
    ["", "", "OBS"],
    // name and title are joined by a space: letters meeting across the seam are no "obs"
    ["bs-capture", "Kudo", "Kudo"],
    ["bserver", "Robo", "Robo"],
  ])("%j from %j is %j", (title, app, want) => expect(deriveAlias(title, app)).toBe(want));

  it("stores a trimmed alias of at most 20 characters and drops a blank one", () => {
    expect(normaliseAlias("  PS5  ")).toBe("PS5");
    expect(normaliseAlias("x".repeat(25))).toBe("x".repeat(20));
    expect(normaliseAlias("   ")).toBeNull();
    expect(normaliseDisplayName(" " + "名".repeat(30))).toBe("名".repeat(24));
  });
});

describe("fragments", () => {
  it.each([
    ["#display-name", "account", "display-name"],
    ["#tekken-id", "account", "tekken-id"],
    ["#account", "account", null],
    ["#sharing", "account", "sharing"],
    ["#import-bbc", null, "import-bbc"],
    ["#other", null, null],
  ])("%s opens tab %s and scrolls to %s", (hash, tab, scroll) => {
    const f = fragmentTarget(hash);
    expect(f.tab).toBe(tab);
    expect(f.scrollTo).toBe(scroll);
  });
});
