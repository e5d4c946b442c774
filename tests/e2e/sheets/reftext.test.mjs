// The move-reference editor in Chromium: palette insertion and its space rule, caret snapping,
// Backspace on a name, the next-note key and input-method composition, fold, counter, pruned refs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, htmlDragTo, startHarness } from "../harness.mjs";

let h;
let kit;
before(async () => {
  h = await startHarness();
  kit = await h.kit("tekken8", join(dirname(fileURLToPath(import.meta.url)), "kit"));
});
after(async () => {
  await h?.close();
});

async function open(query = "") {
  const { page, context, errors } = await h.newPage({ origin: kit });
  await page.goto(kit + "/kit/" + query);
  await page.waitForSelector('[data-testid="ed-view"]');
  return { page, context, errors };
}
const saved = async (page) => JSON.parse(await page.textContent('[data-testid="saved"]'));
const input = '[data-testid="ed-input"]';
const editAtEnd = async (page) => {
  await page.focus('[data-testid="ed-view"]');
  await page.keyboard.press("Enter");
  await page.waitForSelector(input);
};

describe("move-reference editor", () => {
  it("inserts a palette move at the caret with the space rule, counting U+3000 as white space", async () => {
    const { page, context, errors } = await open("?text=abc");
    await editAtEnd(page);
    await page.keyboard.press("Home");
    await page.click('[data-testid="palette-1"]');
    assert.deepEqual(await saved(page), { text: "ジャブ abc", refs: [{ id: "Jin-1", name: "ジャブ", cmd: "1" }] });
    assert.equal(await page.$eval(input, (el) => el.selectionStart), 4);
    await page.keyboard.press("End");
    await page.keyboard.type("\u3000");
    await page.click('[data-testid="palette-1,2"]');
    assert.equal((await saved(page)).text, "ジャブ abc\u3000ワンツー");
    // Not editing: the move goes to the end.
    await page.$eval(input, (el) => el.blur());
    await page.click('[data-testid="palette-b+4"]');
    assert.equal((await saved(page)).text, "ジャブ abc\u3000ワンツー Left Hook Kick");
    assert.equal(await page.locator('[data-testid="ed-view"] [data-move-ref]').count(), 3);
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("snaps a caret placed inside a name to its nearer end and steps over names with the arrow keys", async () => {
    const { page, context } = await open("?text=ab");
    await editAtEnd(page);
    await page.click('[data-testid="palette-b+4"]'); // "ab Left Hook Kick"
    // A real click at the x of character `at`, measured in the text area's own font.
    const place = async (at) => {
      const { x, y } = await page.$eval(input, (el, at) => {
        const cs = getComputedStyle(el);
        const ctx = document.createElement("canvas").getContext("2d");
        ctx.font = `${cs.fontSize} ${cs.fontFamily}`;
        const r = el.getBoundingClientRect();
        return { x: r.left + parseFloat(cs.paddingLeft) + parseFloat(cs.borderLeftWidth) + ctx.measureText(el.value.slice(0, at)).width + 0.5, y: r.top + parseFloat(cs.paddingTop) + 10 };
      }, at);
      await page.mouse.click(x, y);
      return page.$eval(input, (el) => el.selectionStart);
    };
    assert.equal(await place(5), 3, "near the start");
    assert.equal(await place(14), 17, "near the end");
    assert.equal(await place(10), 3, "a tie goes to the start");
    await place(3);
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.$eval(input, (el) => el.selectionStart), 17);
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.$eval(input, (el) => el.selectionStart), 3);
    await closeContext(context);
  });

  it("removes a whole name with Backspace and prunes refs whose name was edited away", async () => {
    const { page, context } = await open("?text=x");
    await editAtEnd(page);
    await page.click('[data-testid="palette-1"]');
    await page.click('[data-testid="palette-1,2"]');
    assert.equal((await saved(page)).text, "x ジャブ ワンツー");
    await page.keyboard.press("Backspace");
    assert.deepEqual(await saved(page), { text: "x ジャブ ", refs: [{ id: "Jin-1", name: "ジャブ", cmd: "1" }] });
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Backspace");
    assert.equal((await saved(page)).text, "x  ");
    assert.deepEqual((await saved(page)).refs, []);
    // Typing over part of a name drops its ref on the save.
    await page.click('[data-testid="palette-b+4"]');
    await page.keyboard.press("Shift+ArrowLeft");
    await page.keyboard.press("Shift+ArrowLeft");
    await page.keyboard.type("Z");
    const s = await saved(page);
    assert.equal(s.text, "x Left Hook KiZ ");
    assert.deepEqual(s.refs, []);
    await closeContext(context);
  });

  it("moves to the next note on Ctrl+Enter, never during input-method composition", async () => {
    const { page, context } = await open("?text=a");
    await editAtEnd(page);
    await page.keyboard.press("Control+Enter");
    assert.equal(await page.textContent('[data-testid="nexts"]'), "1");
    await page.$eval(input, (el) => {
      const ev = new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true });
      Object.defineProperty(ev, "keyCode", { get: () => 229 });
      el.dispatchEvent(ev);
      el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, isComposing: true, bubbles: true }));
    });
    assert.equal(await page.textContent('[data-testid="nexts"]'), "1");
    assert.match(await page.getAttribute(input, "placeholder"), /^メモ（Ctrl\+Enterで次のノート）$/);
    await closeContext(context);
  });

  it("inserts a move dragged from the palette", async () => {
    const { page, context } = await open("?text=" + encodeURIComponent("技"));
    await htmlDragTo(page, '[data-testid="drag-1"]', '[data-testid="ed-view"]');
    assert.deepEqual(await saved(page), { text: "技 ジャブ", refs: [{ id: "Jin-1", name: "ジャブ", cmd: "1" }] });
    await closeContext(context);
  });

  it("folds a long read-only text, shows the counter near the limit, and confirms a delete", async () => {
    const long = Array.from({ length: 7 }, (_, i) => "line " + i).join("\n");
    const { page, context } = await open("?limit=60&text=" + encodeURIComponent(long));
    assert.equal(await page.textContent('[data-testid="folded-fold"]'), "続きを読む");
    await page.click('[data-testid="folded-fold"]');
    assert.equal(await page.textContent('[data-testid="folded-fold"]'), "たたむ");
    assert.equal(await page.locator('[data-testid="ed-counter"]').count(), 0, "hidden below 90 %");
    await editAtEnd(page);
    await page.keyboard.type("abcdef");
    assert.equal(await page.textContent('[data-testid="ed-counter"]'), "あと6字");
    await page.keyboard.type("uvwxyz!!");
    assert.equal(await page.textContent('[data-testid="ed-counter"]'), "上限60字に達しました。これ以上は入力できません");
    assert.equal((await saved(page)).text.length, 60);

    await page.$eval(input, (el) => el.blur());
    await page.click('[data-testid="ask-delete"]');
    await page.waitForSelector('[role="dialog"]');
    assert.match(await page.textContent('[role="dialog"]'), /この操作は取り消せません。/);
    assert.equal(await page.textContent('[data-testid="confirm-ok"]'), "削除");
    await page.click('[data-testid="confirm-ok"]');
    assert.equal(await page.textContent('[data-testid="confirm-state"]'), "yes");
    await closeContext(context);
  });
});
