// What a dragged move or card line carries, and how every drop target reads it back. The same JSON
// goes under its own type and as plain text, since some targets only see plain text.

export const MOVE_TYPE = "trvl/move";
export const ROW_TYPE = "trvl/row";

export interface MoveDrag {
  k: "trvl-move";
  id: string;
  cmd: string;
  text: string;
}

export interface RowDrag {
  k: "trvl-row";
  cardId: string;
  lineId: string;
  moveRef?: string;
  cmd?: string;
  text?: string;
}

interface DataOut {
  setData(type: string, value: string): void;
  setDragImage?(image: Element, x: number, y: number): void;
  effectAllowed: string;
}
interface DataIn {
  getData(type: string): string;
  readonly types?: readonly string[];
}

export const moveDrag = (m: { id: string; cmd?: string; text?: string }): MoveDrag => ({ k: "trvl-move", id: m.id, cmd: m.cmd ?? "", text: m.text ?? "" });

/** A single-line box of the move's text (else its command), at most 240 px wide, as the drag image. */
function dragImage(text: string): HTMLElement | null {
  if (typeof document === "undefined") return null;
  const box = document.createElement("div");
  box.textContent = text;
  box.setAttribute("data-drag-image", "");
  Object.assign(box.style, {
    position: "fixed",
    top: "-1000px",
    left: "-1000px",
    maxWidth: "240px",
    whiteSpace: "nowrap",
    overflow: "hidden",
    textOverflow: "ellipsis",
    padding: "4px 8px",
    borderRadius: "6px",
    font: "13px/1.4 system-ui, sans-serif",
    background: "var(--surface-raised, #1c222d)",
    color: "var(--text-primary, #e7ebf2)",
    border: "1px solid var(--border-emphasis, #3a4352)",
  });
  document.body.appendChild(box);
  // The browser copies the image at once; the box can go on the next tick.
  setTimeout(() => box.remove(), 0);
  return box;
}

export function startMoveDrag(data: DataOut, m: { id: string; cmd?: string; text?: string }): void {
  const json = JSON.stringify(moveDrag(m));
  data.setData(MOVE_TYPE, json);
  data.setData("text/plain", json);
  data.effectAllowed = "copy";
  const img = dragImage(m.text || m.cmd || "");
  if (img && data.setDragImage) data.setDragImage(img, 12, 12);
}

let remembered: RowDrag | null = null;

/** Some targets cannot read the data while the drag is under way: the row is remembered until it ends. */
export function startRowDrag(data: DataOut, row: Omit<RowDrag, "k">): void {
  const payload: RowDrag = { k: "trvl-row", ...row };
  const json = JSON.stringify(payload);
  data.setData(ROW_TYPE, json);
  data.setData("text/plain", json);
  data.effectAllowed = "copyMove";
  remembered = payload;
}

/** Call on drop and on drag end; the memory is cleared on the next tick so the drop still sees it. */
export function endRowDrag(): void {
  setTimeout(() => (remembered = null), 0);
}

const parse = (text: string): Record<string, unknown> | null => {
  if (!text) return null;
  try {
    const v = JSON.parse(text);
    return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
};
const str = (v: unknown) => (typeof v === "string" ? v : undefined);

function safeGet(data: DataIn, type: string): string {
  try {
    return data.getData(type) ?? "";
  } catch {
    return "";
  }
}

/** A line row from its own type, from plain text with `k` "trvl-row", or from the remembered drag. */
export function readRowDrag(data: DataIn | null | undefined): RowDrag | null {
  const v = data ? parse(safeGet(data, ROW_TYPE)) ?? (() => {
    const p = parse(safeGet(data, "text/plain"));
    return p?.k === "trvl-row" ? p : null;
  })() : null;
  if (v && typeof v.cardId === "string" && typeof v.lineId === "string") {
    return { k: "trvl-row", cardId: v.cardId, lineId: v.lineId, moveRef: str(v.moveRef), cmd: str(v.cmd), text: str(v.text) };
  }
  return remembered;
}

/** A move from its own type, from plain text with `k` "trvl-move", or a dragged line that refers to a move. */
export function readMoveDrag(data: DataIn | null | undefined): MoveDrag | null {
  if (data) {
    const own = parse(safeGet(data, MOVE_TYPE));
    const plain = own ? null : parse(safeGet(data, "text/plain"));
    const v = own ?? (plain?.k === "trvl-move" ? plain : null);
    if (v && typeof v.id === "string" && v.id) return { k: "trvl-move", id: v.id, cmd: str(v.cmd) ?? "", text: str(v.text) ?? str(v.name) ?? "" };
  }
  const row = readRowDrag(data);
  if (row?.moveRef) return { k: "trvl-move", id: row.moveRef, cmd: row.cmd ?? "", text: row.text ?? "" };
  return null;
}

/** Whether a drag-over may end on a target that takes moves: the types are all it can see then. */
export function carriesMove(data: DataIn | null | undefined): boolean {
  const types = data?.types ?? [];
  return types.includes(MOVE_TYPE) || types.includes(ROW_TYPE) || types.includes("text/plain") || remembered !== null;
}
