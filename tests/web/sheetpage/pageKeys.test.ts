import { describe, expect, it } from "vitest";
import { pageKeyAction } from "../../../lib/sheetpage/pageKeys";

type Press = { key: string; code?: string; ctrl?: boolean; meta?: boolean; shift?: boolean; alt?: boolean; composing?: boolean };
type Where = { field?: boolean; pick?: boolean; modal?: boolean };

const act = (p: Press, w: Where = {}) =>
  pageKeyAction(
    { key: p.key, code: p.code ?? "", ctrlKey: !!p.ctrl, metaKey: !!p.meta, shiftKey: !!p.shift, altKey: !!p.alt, isComposing: !!p.composing },
    { inField: !!w.field, pickActive: !!w.pick, modalOpen: !!w.modal },
  );

describe("the sheet page's keyboard table", () => {
  it.each<[string, Press, Where, string | null]>([
    ["Ctrl+F opens the move search", { key: "f", ctrl: true }, {}, "find"],
    ["⌘+F on Apple systems", { key: "f", meta: true }, {}, "find"],
    ["Ctrl+Shift+F opens it reset", { key: "F", ctrl: true, shift: true }, {}, "findReset"],
    ["Ctrl+F by the physical key on another layout", { key: "а", code: "KeyF", ctrl: true }, {}, "find"],
    ["Ctrl+N makes a new card", { key: "n", ctrl: true }, {}, "newCard"],
    ["Ctrl+K chooses the opponent", { key: "k", ctrl: true }, {}, "chooseOpponent"],
    ["Ctrl+K also inside a text field", { key: "k", ctrl: true }, { field: true }, "chooseOpponent"],
    ["Ctrl+K also ends pick mode", { key: "k", ctrl: true }, { pick: true }, "chooseOpponent"],
    ["Ctrl+Z undoes", { key: "z", ctrl: true }, {}, "undo"],
    ["Ctrl+Z inside a text field is the field's own", { key: "z", ctrl: true }, { field: true }, null],
    ["Ctrl+Y redoes", { key: "y", ctrl: true }, {}, "redo"],
    ["Ctrl+Shift+Z redoes", { key: "Z", ctrl: true, shift: true }, {}, "redo"],
    ["Ctrl+Y inside a text field is the field's own", { key: "y", ctrl: true }, { field: true }, null],
    ["Ctrl+/ shows the help", { key: "/", ctrl: true }, {}, "toggleHelp"],
    ["? shows the help", { key: "?", shift: true }, {}, "toggleHelp"],
    ["? inside a text field is typed", { key: "?", shift: true }, { field: true }, null],
    ["Home goes to the top", { key: "Home" }, {}, "top"],
    ["End goes to the bottom", { key: "End" }, {}, "bottom"],
    ["End inside a text field moves the caret", { key: "End" }, { field: true }, null],
    ["End while a modal is open is the modal's", { key: "End" }, { modal: true }, null],
    ["a plain letter does nothing outside pick mode", { key: "q", code: "KeyQ" }, {}, null],
    ["nothing during input-method composition", { key: "k", ctrl: true, composing: true }, {}, null],
  ])("%s", (_name, press, where, want) => {
    expect(act(press, where)).toBe(want);
  });
});

describe("pick mode keys", () => {
  it.each<[string, Press, Where, string | null]>([
    ["Escape cancels", { key: "Escape" }, {}, "pick.cancel"],
    ["Backspace cancels", { key: "Backspace" }, {}, "pick.cancel"],
    ["Tab switches the card tab", { key: "Tab" }, {}, "pick.switchTab"],
    ["arrows move the selection", { key: "ArrowUp" }, {}, "pick.arrow.up"],
    ["Enter places", { key: "Enter" }, {}, "pick.enter"],
    ["Shift+Enter places too (and pins)", { key: "Enter", shift: true }, {}, "pick.enter"],
    ["a digit places into its card", { key: "3", code: "Digit3" }, {}, "pick.badge.3"],
    ["Shift with a digit keeps the digit by its physical key", { key: "#", code: "Digit3", shift: true }, {}, "pick.badge.3"],
    ["a letter badge", { key: "w", code: "KeyW" }, {}, "pick.badge.W"],
    ["Shift with a letter badge", { key: "W", code: "KeyW", shift: true }, {}, "pick.badge.W"],
    ["0 is Moves to Watch", { key: "0", code: "Digit0" }, {}, "pick.badge.0"],
    ["Ctrl with a digit is no badge", { key: "3", code: "Digit3", ctrl: true }, {}, null],
    ["inside a text field the keys are typed", { key: "3", code: "Digit3" }, { field: true }, null],
    ["Backspace inside a text field deletes", { key: "Backspace" }, { field: true }, null],
  ])("%s", (_name, press, where, want) => {
    expect(act(press, { pick: true, ...where })).toBe(want);
  });
});
