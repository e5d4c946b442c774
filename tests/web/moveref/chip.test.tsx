// Move references drawn in a text: every chip is the one move chip, which the page's delegated move
// hover opens from, and a ref shown as a command is drawn as glyphs, never as its raw command text.
import { beforeEach, describe, expect, it } from "vitest";
import { renderToString } from "react-dom/server";
import { ComboText, StartersView } from "../../../lib/combos/pages/parts";
import { RefTextView } from "../../../lib/moveref/pages/RefTextEditor";
import type { MoveRef } from "../../../lib/moveref/refText";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";

beforeEach(() => configureStore({ storage: new MemoryStorage() }));

const chips = (html: string) => [...html.matchAll(/<span[^>]*data-move-ref="([^"]+)"[^>]*>(.*?)<\/span>(?=<span data-start|<\/div>|$)/g)];

describe("the move chip of a text with references", () => {
  const ref: MoveRef = { id: "Jin-df+1", name: "ミドルキック", cmd: "df+1" };

  it("carries the move id and side the hover reads, and the name in name form", () => {
    const html = renderToString(<RefTextView value={{ text: "まず ミドルキック で様子見", refs: [{ ...ref, side: "your" }] }} />);
    expect(html).toContain('data-move-ref="Jin-df+1"');
    expect(html).toContain('data-move-side="your"');
    expect(html).not.toContain("data-ref=");
    expect(chips(html)[0]?.[2]).toContain("ミドルキック");
  });

  it("draws the command as glyphs in command form, with the name as its tip, and no raw command text", () => {
    const html = renderToString(<RefTextView value={{ text: "まず ミドルキック", refs: [{ ...ref, show: "cmd" }] }} />);
    expect(html).toContain('data-move-ref="Jin-df+1"');
    expect(html).toContain("fd-cmd");
    expect(html).toContain('title="ミドルキック"');
    expect(html).not.toMatch(/>df\+1</);
  });

  it("draws a ref without a command by its name even in command form, and a side-less ref on the opponent's side", () => {
    const html = renderToString(<RefTextView value={{ text: "風神拳", refs: [{ id: "Jin-f,n,d,df+2", name: "風神拳", show: "cmd" }] }} />);
    expect(html).toContain('data-move-side="opp"');
    expect(html).toContain("風神拳");
    expect(html).not.toContain("fd-cmd");
  });

  it("draws a combo part as its framed label with the full name as tip, and no hover", () => {
    const html = renderToString(<RefTextView value={{ text: "df+1 → T!", refs: [{ id: "part:tornado", name: "T!", cmd: "" }] }} />);
    expect(html).toContain('data-part="part:tornado"');
    expect(html).toContain('title="トルネード"');
    expect(html).not.toContain("data-move-ref");
  });

  it("draws combo recipes and starters with the same chip: commands as glyphs, opening the hover on the user's side", () => {
    const recipe = renderToString(<ComboText text="df+1 → 2" refs={[{ id: "Jin-df+1", name: "df+1", cmd: "df+1", show: "cmd" }, { id: "Jin-2", name: "2", cmd: "2" }]} />);
    expect(recipe.match(/data-move-ref="Jin-(df\+1|2)"/g)).toHaveLength(2);
    expect(recipe).toContain('data-move-side="your"');
    expect(recipe.match(/fd-cmd/g)?.length).toBeGreaterThanOrEqual(2);
    const starters = renderToString(<StartersView starters={[{ id: "Jin-DF", name: "下段捌き", cmd: "DF", damage: 60 }]} />);
    expect(starters).toContain('data-move-ref="Jin-DF"');
    expect(starters).toContain("fd-cmd");
    expect(starters).toContain(">60<");
  });
});
