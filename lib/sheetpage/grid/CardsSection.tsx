// The cards section: the plan / moves tabs and one grid per tab. Only the active tab's grid is
// built at first; the other follows one frame and one task later, as a low-priority update.
import { startTransition, useEffect, useState, type MutableRefObject } from "react";
import { useT } from "../../texts/useTexts";
import type { CardTab } from "../pageState";
import type { SheetPageApi } from "../sheetPageApi";
import type { UndoLists } from "../undoHistory";
import { CardGrid } from "./CardGrid";

export interface CardsSectionProps {
  api: SheetPageApi;
  tab: CardTab;
  onTab: (tab: CardTab) => void;
  highlight: { cardId: string; lineId?: string; nonce: number } | null;
  history: MutableRefObject<UndoLists>;
}

const TABS: readonly CardTab[] = ["plan", "moves"];

export function CardsSection({ api, tab, onTab, highlight, history }: CardsSectionProps) {
  const t = useT();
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
    // rebuilt for each sheet; a tab switch only toggles visibility
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [api.sheet.id]);
  useEffect(() => {
    setBuilt((b) => (b[tab] ? b : { ...b, [tab]: true }));
  }, [tab]);

  return (
    <div className="sp-cards" data-testid="sheet-cards">
      <div className="sp-tabs" role="tablist" aria-label={t("sheet.cards")}>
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
      {TABS.map((k) => (
        <div key={k} className={`sp-tabpane${tab === k ? "" : " is-hidden"}`} data-testid={`sheet-pane-${k}`} data-built={built[k] ? "1" : "0"} aria-hidden={tab !== k}>
          {built[k] ? <CardGrid api={api} tab={k} active={tab === k} highlight={highlight} history={history} /> : null}
        </div>
      ))}
    </div>
  );
}
