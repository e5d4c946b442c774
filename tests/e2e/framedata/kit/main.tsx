// A test-only page that mounts the move palette over one character's real list; never shipped.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { MovePalette } from "../../../../lib/framedata/MovePalette";
import { MOVE_DRAG_TYPE, type MovePayload } from "../../../../lib/framedata/MoveRow";
import { useCharacterMoves } from "../../../../lib/framedata/useMoves";
import { isTekken8 } from "../../../../lib/game/gameBuild";
import "../../../../app/global.css";
import { currentLang, loadTexts } from "../../../../lib/texts/texts";

const log: Array<[string, MovePayload]> = [];
(window as unknown as { __palette: typeof log }).__palette = log;

function App() {
  const params = new URLSearchParams(location.search);
  const charId = params.get("char") ?? (isTekken8() ? "jin" : "ryu");
  const insert = params.get("mode") === "insert";
  const moves = useCharacterMoves(charId);
  const [open, setOpen] = useState(true);
  const [nonce, setNonce] = useState(0);
  return (
    <div style={{ padding: 16, color: "var(--text-primary)" }}>
      <button type="button" data-palette-tab data-testid="palette-tab" onClick={() => setOpen(true)}>tab</button>
      <button type="button" data-testid="request" onClick={() => setNonce(nonce + 1)}>request</button>
      <div data-testid="outside" style={{ width: 300, height: 200, marginTop: 20 }}>outside</div>
      <div
        data-testid="drop"
        style={{ width: 300, height: 80, border: "1px dashed #555" }}
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => log.push(["drop", JSON.parse(e.dataTransfer.getData(MOVE_DRAG_TYPE))])}
      >
        drop
      </div>
      {moves ? (
        <MovePalette
          moves={moves}
          charName={charId}
          charKey={charId}
          open={open}
          onClose={() => setOpen(false)}
          onPick={(p) => log.push(["pick", p])}
          onInsert={insert ? (p) => log.push(["insert", p]) : undefined}
          request={nonce ? { nonce, name: "Jab" } : null}
        />
      ) : null}
    </div>
  );
}

void loadTexts(currentLang()).then(() => createRoot(document.getElementById("root") as HTMLElement).render(<App />));
