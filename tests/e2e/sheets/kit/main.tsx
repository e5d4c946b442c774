// A test-only page around the move-reference editor: a small palette of local moves, the editor,
// a read-only folded copy, and the saved value printed for the test to read.
import { StrictMode, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { FoldedText, RefTextEditor, DeleteConfirm, type RefTextEditorHandle } from "../../../../lib/moveref/pages/RefTextEditor";
import { keepRefs, MOVE_DRAG_TYPE, type RefText } from "../../../../lib/moveref/refText";
import "../../../../app/global.css";
import { currentLang, loadTexts } from "../../../../lib/texts/texts";

const MOVES = [
  { id: "Jin-1", name: "ジャブ", cmd: "1" },
  { id: "Jin-1,2", name: "ワンツー", cmd: "1,2" },
  { id: "Jin-b+4", name: "Left Hook Kick", cmd: "b+4" },
];

function Kit() {
  const params = new URLSearchParams(location.search);
  const [value, setValue] = useState<RefText>({ text: params.get("text") ?? "", refs: [] });
  const [saved, setSaved] = useState<RefText>(value);
  const [nexts, setNexts] = useState(0);
  const [confirm, setConfirm] = useState("none");
  const editor = useRef<RefTextEditorHandle>(null);
  const limit = Number(params.get("limit") ?? 0) || undefined;
  const change = (v: RefText) => {
    setValue(v);
    setSaved({ text: v.text, refs: keepRefs(v.text, v.refs) });
  };
  return (
    <main style={{ padding: 20, maxWidth: 640 }}>
      <div style={{ display: "flex", gap: 8, marginBottom: 12 }}>
        {MOVES.map((m) => (
          <span key={m.id} style={{ display: "inline-flex", gap: 4 }}>
            {/* A palette button keeps the editor's focus, so the move goes in at the caret. */}
            <button data-testid={"palette-" + m.cmd} onMouseDown={(e) => e.preventDefault()} onClick={() => editor.current?.insertMove(m)}>
              {m.name}
            </button>
            <span data-testid={"drag-" + m.cmd} draggable onDragStart={(e) => e.dataTransfer.setData(MOVE_DRAG_TYPE, JSON.stringify(m))} style={{ cursor: "grab", padding: "2px 6px", border: "1px dashed #888" }}>
              ⠿
            </span>
          </span>
        ))}
      </div>
      <RefTextEditor ref={editor} value={value} onChange={change} placeholder="メモ" nextKind="note" onNext={() => setNexts((n) => n + 1)} limit={limit} testId="ed" />
      <pre data-testid="saved">{JSON.stringify(saved)}</pre>
      <div data-testid="nexts">{nexts}</div>
      <div style={{ width: 240, marginTop: 16 }}>
        <FoldedText value={value} testId="folded" />
      </div>
      <button data-testid="ask-delete" onClick={() => setConfirm("open")}>delete</button>
      <span data-testid="confirm-state">{confirm}</span>
      {confirm === "open" ? <DeleteConfirm title="ノートを削除" onConfirm={() => setConfirm("yes")} onCancel={() => setConfirm("no")} /> : null}
    </main>
  );
}

void loadTexts(currentLang()).then(() =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <Kit />
    </StrictMode>,
  ),
);
