// Start-up notices wait for each other: a deferred notice opens only while no element marked
// data-trvl-notice is on screen.
export const NOTICE_ATTR = "data-trvl-notice";
export const KEYMODAL_ATTR = "data-trvl-keymodal";

export function noticeOnScreen(doc: Document = document): boolean {
  return doc.querySelector(`[${NOTICE_ATTR}]`) !== null;
}

function zIndexOf(el: Element): number {
  let node: Element | null = el;
  while (node) {
    const z = Number.parseInt(getComputedStyle(node).zIndex, 10);
    if (Number.isFinite(z)) return z;
    node = node.parentElement;
  }
  return 0;
}

/** True when another key-modal lies above the named one; without a name, when any key-modal exists. */
export function keyModalAbove(name?: string, doc: Document = document): boolean {
  const all = [...doc.querySelectorAll(`[${KEYMODAL_ATTR}]`)];
  if (name === undefined) return all.length > 0;
  const mine = all.find((el) => el.getAttribute(KEYMODAL_ATTR) === name);
  if (!mine) return all.length > 0;
  const myZ = zIndexOf(mine);
  const myIndex = all.indexOf(mine);
  return all.some((el, i) => {
    if (el === mine) return false;
    const z = zIndexOf(el);
    return z > myZ || (z === myZ && i > myIndex);
  });
}

export function isMacLike(): boolean {
  if (typeof navigator === "undefined") return false;
  return /Mac|iPhone|iPad|iPod/i.test(navigator.platform || navigator.userAgent);
}

export function submitModifierText(): string {
  return isMacLike() ? "⌘" : "Ctrl+";
}

export type NextKind = "focus" | "summary" | "note";

/** "{base} (Ctrl+Enter: next …)" for the submit key; touch layouts show the base text alone. */
export function submitHint(base: string, kind: NextKind, t: (key: string) => string, touch: boolean, mod = submitModifierText()): string {
  if (touch) return base;
  const next = t(kind === "focus" ? "keys.nextFocus" : kind === "summary" ? "keys.nextSummary" : "keys.nextNote");
  return t("keys.nextHint").replace("{base}", base).replace("{mod}", mod).replace("{next}", next);
}
