// Pick mode's runtime: the state of pickState.ts, the cards' reading order per tab (their badges),
// their boxes on the page for the arrow keys, the pointer rule and the placing itself.

import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import type { Card } from "../../store/sheets";
import type { CardTab } from "../pageState";
import { pickBadges, PICK_KEYS, type TargetBox } from "../pickMode";
import type { PageMove, SheetPageApi } from "../sheetPageApi";
import type { PickView } from "../grid/CardGrid";
import { badgeTarget, pickPress, pickRelease, pickStep, placeTarget, type PickDown, type PickEvent, type PickPointer, type PickState } from "./pickState";

export interface PickModeDeps {
  rootEl: HTMLElement | null;
  cardTab: CardTab;
  setCardTab(tab: CardTab): void;
  /** The cards a tab shows now (read from the store). */
  cardsOf(tab: CardTab): Card[];
  addMoveToCard: SheetPageApi["addMoveToCard"];
  openSection: SheetPageApi["openSection"];
  closePalette(): void;
  /** The card the last move went into. */
  lastPlaced: MutableRefObject<string | null>;
}

export interface PickMode {
  pick: PickState | null;
  /** A move chosen in the search: the search closes and the cards wait for a target. */
  startPick(move: PageMove & { text: string }): void;
  cancel(): void;
  /** What the grid shows of pick mode: the badges and the selected card. */
  pickView: PickView | null;
  onReadingOrder(tab: CardTab, ids: string[]): void;
  keys: {
    cancel(): void;
    switchTab(): void;
    arrow(dir: "left" | "right" | "up" | "down"): void;
    enter(shift: boolean): void;
    badge(key: string, shift: boolean): void;
  };
}

const pointerOf = (e: PointerEvent): PickPointer => {
  const target = e.target as HTMLElement | null;
  return {
    pointerType: e.pointerType,
    x: e.clientX,
    y: e.clientY,
    onBanner: !!target?.closest?.("[data-pick-banner]"),
    cardId: target?.closest?.<HTMLElement>("[data-card-id]")?.getAttribute("data-card-id") ?? null,
  };
};

export function usePickMode({ rootEl, cardTab, setCardTab, cardsOf, addMoveToCard, openSection, closePalette, lastPlaced }: PickModeDeps): PickMode {
  const [pick, setPick] = useState<PickState | null>(null);
  const dispatch = useCallback((ev: PickEvent) => setPick((p) => pickStep(p, ev)), []);
  const orders = useRef<Record<CardTab, string[]>>({ plan: [], moves: [] });
  const [orderTick, setOrderTick] = useState(0);

  const startPick = useCallback(
    (move: PageMove & { text: string }) => {
      dispatch({ type: "start", move, order: orders.current[cardTab], lastPlaced: lastPlaced.current });
      closePalette();
      openSection("cards");
    },
    [cardTab, openSection, closePalette, lastPlaced, dispatch],
  );
  const cancel = useCallback(() => dispatch({ type: "cancel" }), [dispatch]);
  const place = (target: string | null, pin: boolean) => {
    if (!pick) return;
    const cardId = placeTarget(target, target ? cardsOf(cardTab).map((c) => c.id) : []);
    setPick(null);
    addMoveToCard(pick.move, { cardId, pin });
  };
  const badges = useMemo(() => pickBadges(orders.current[cardTab]), [cardTab, orderTick]); // eslint-disable-line react-hooks/exhaustive-deps -- the orders live in a ref; `orderTick` marks their change
  const pickView = pick ? { badges, selectedId: pick.selected } : null;
  const onReadingOrder = useCallback((tab: CardTab, ids: string[]) => {
    const before = orders.current[tab];
    if (before.length === ids.length && before.every((x, i) => x === ids[i])) return;
    orders.current = { ...orders.current, [tab]: ids };
    setOrderTick((n) => n + 1);
  }, []);
  const targetBoxes = (): TargetBox[] => {
    const pane = rootEl?.querySelector(`[data-testid="sheet-pane-${cardTab}"]`);
    return orders.current[cardTab].slice(0, PICK_KEYS.length).flatMap((id) => {
      const el = pane?.querySelector<HTMLElement>(`[data-card-id="${id}"]`);
      if (!el) return [];
      const r = el.getBoundingClientRect();
      return [{ id, left: r.left, top: r.top, width: r.width, height: r.height }];
    });
  };

  // With a mouse any press ends pick mode; touch and pen place into the tapped card.
  useEffect(() => {
    if (!pick) return;
    let down: PickDown | null = null;
    const onDown = (e: PointerEvent) => {
      const press = pickPress(pointerOf(e));
      if (press === "cancel") setPick(null);
      else if (press) down = press;
    };
    const onUp = (e: PointerEvent) => {
      if (!down || e.pointerType === "mouse") return;
      const id = pickRelease(down, pointerOf(e));
      if (id) place(id, false);
      down = null;
    };
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("pointerup", onUp, true);
    return () => {
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("pointerup", onUp, true);
    };
  });

  const keys: PickMode["keys"] = {
    cancel,
    switchTab: () => {
      const next: CardTab = cardTab === "plan" ? "moves" : "plan";
      setCardTab(next);
      dispatch({ type: "tab", order: orders.current[next] });
    },
    arrow: (dir) => {
      if (pick) dispatch({ type: "arrow", boxes: targetBoxes(), dir });
    },
    enter: (shift) => place(pick?.selected ?? null, shift),
    badge: (key, shift) => {
      const id = badgeTarget(badges, key);
      if (id !== undefined) place(id, shift);
    },
  };
  return { pick, startPick, cancel, pickView, onReadingOrder, keys };
}
