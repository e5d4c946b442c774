// The cards section: the plan / moves tabs and one grid per tab (the plan tab can be read one
// card at a time instead). Only the active tab is built at first; the other follows one frame
// and one task later, as a low-priority update, and switching then only toggles visibility.
import { startTransition, useEffect, useRef, useState, type MutableRefObject, type RefObject } from "react";
import { showToast } from "../../frame/toast";
import { patchSettings } from "../../store/localStore";
import { fill } from "../../texts/texts";
import { useT } from "../../texts/useTexts";
import { PlanDetail } from "../cardview/PlanDetail";
import type { CardTab } from "../pageState";
import type { SheetPageApi } from "../sheetPageApi";
import type { UndoLists } from "../undoHistory";
import { startEdgeScroll, type EdgeScroll } from "../hover/edgeScroll";
import { CardGrid, headerBottom, type PickView } from "./CardGrid";
import { useSettings } from "../../store/hooks";

export interface CardsSectionProps {
  api: SheetPageApi;
  tab: CardTab;
  onTab: (tab: CardTab) => void;
  highlight: { cardId: string; lineId?: string; nonce: number } | null;
  history: MutableRefObject<UndoLists>;
  pick: PickView | null;
  onReadingOrder: (tab: CardTab, ids: string[]) => void;
  focusCardId: string | null;
}

const TABS: readonly CardTab[] = ["plan", "moves"];

/**
 * While a move or a line is dragged (the browser's drag and drop) the window scrolls at its top
 * and bottom edges, keeping the cards area in view; the drag's end stops it.
 */
function useDragEdgeScroll(area: RefObject<HTMLElement | null>) {
  useEffect(() => {
    let scroll: EdgeScroll | null = null;
    const over = (e: DragEvent) => {
      scroll ??= startEdgeScroll({ kind: "drag", area: () => area.current, headerBottom });
      scroll.move(e.clientX, e.clientY);
    };
    const end = () => {
      scroll?.stop();
      scroll = null;
    };
    window.addEventListener("dragover", over);
    window.addEventListener("drop", end, true);
    window.addEventListener("dragend", end, true);
    return () => {
      end();
      window.removeEventListener("dragover", over);
      window.removeEventListener("drop", end, true);
      window.removeEventListener("dragend", end, true);
    };
  }, [area]);
}

/** The `planView` setting: `grid`, anything else the detail view. */
export const planViewOf = (v: unknown): "grid" | "detail" => (v === "grid" ? "grid" : "detail");

export function CardsSection({ api, tab, onTab, highlight, history, pick, onReadingOrder, focusCardId }: CardsSectionProps) {
  const t = useT();
  const settings = useSettings();
  const view = planViewOf(settings.planView);
  const root = useRef<HTMLDivElement>(null);
  useDragEdgeScroll(root);
  const [built, setBuilt] = useState<Record<CardTab, boolean>>(() => ({ plan: tab === "plan", moves: tab === "moves" }));
  useEffect(() => {
    setBuilt({ plan: tab === "plan", moves: tab === "moves" });
    let task: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      task = setTimeout(() => startTransition(() => setBuilt({ plan: true, moves: true })), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (task) clearTimeout(task);
    };
    // rebuilt for each sheet only
    // eslint-disable-next-line react-hooks/exhaustive-deps -- rebuilt for each sheet only
  }, [api.sheet.id]);
  useEffect(() => {
    setBuilt((b) => (b[tab] ? b : { ...b, [tab]: true }));
  }, [tab]);

  const switchView = () => {
    const next = view === "grid" ? "detail" : "grid";
    patchSettings({ planView: next });
    showToast(fill(t("sheet.switchedTo"), { view: t(next === "grid" ? "sheet.planViewGrid" : "sheet.planViewDetail") }));
  };

  return (
    <div className="sp-cards" data-testid="sheet-cards" ref={root}>
      <div className="sp-tabs">
        <div className="sp-tablist" role="tablist" aria-label={t("sheet.cards")}>
          {TABS.map((k) => (
            <button
              key={k}
              type="button"
              role="tab"
              aria-selected={tab === k}
              className={`sp-tab${tab === k ? " is-on" : ""}`}
              data-testid={`sheet-tab-${k}`}
              onClick={() => onTab(k)}
            >
              {t(k === "plan" ? "sheet.tabPlan" : "sheet.tabMoves")}
            </button>
          ))}
        </div>
        {tab === "plan" ? (
          <div className="sp-viewswitch" role="group">
            {(["grid", "detail"] as const).map((v) => (
              <button
                key={v}
                type="button"
                className={`sp-tool${view === v ? " is-on" : ""}`}
                aria-pressed={view === v}
                data-testid={`plan-view-${v}`}
                onClick={() => view !== v && switchView()}
              >
                {t(v === "grid" ? "sheet.planViewGrid" : "sheet.planViewDetail")}
              </button>
            ))}
          </div>
        ) : null}
      </div>
      {TABS.map((k) => (
        <div key={k} className={`sp-tabpane${tab === k ? "" : " is-hidden"}`} data-testid={`sheet-pane-${k}`} data-built={built[k] ? "1" : "0"} aria-hidden={tab !== k}>
          {!built[k] ? null : k === "plan" && view === "detail" ? (
            <PlanDetail api={api} history={history} highlight={highlight} pick={tab === k ? pick : null} onReadingOrder={onReadingOrder} />
          ) : (
            <CardGrid
              api={api}
              tab={k}
              active={tab === k}
              highlight={highlight}
              history={history}
              pick={tab === k ? pick : null}
              onReadingOrder={onReadingOrder}
              focusCardId={tab === k ? focusCardId : null}
            />
          )}
        </div>
      ))}
    </div>
  );
}
