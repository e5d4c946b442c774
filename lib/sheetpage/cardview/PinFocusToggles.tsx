// The quick-check pin and My Focus toggles shared by card lines and summary items.
// A sheet shows a pair on every line (some 400 at 20 cards of 10 lines), so the icons are background
// images in the toggles' colours (`.sp-tool-icon` in sheetpage.css, the same strokes as the frame's
// `pin` and `focus` icons) rather than inline SVG or CSS masks: each of those adds paint chunks or
// an effect that the compositor sorts again on every frame of a drag or a hover.
import { useT } from "../../texts/useTexts";

/** The quick-check pin and My Focus toggles of a line or a summary item. */
export function PinFocusToggles({ pinned, focused, onPin, onFocus, testIds }: { pinned: boolean; focused: boolean; onPin: () => void; onFocus: () => void; testIds?: boolean }) {
  const t = useT();
  const toggle = (on: boolean, icon: "pin" | "focus", tipOn: string, tipOff: string, onClick: () => void) => (
    <button
      type="button"
      className={`sp-toggle${on ? " is-on" : ""}`}
      data-testid={testIds ? `line-${icon}` : undefined}
      aria-pressed={on}
      title={t(on ? tipOn : tipOff)}
      aria-label={t(on ? tipOn : tipOff)}
      onClick={onClick}
    >
      <span className={`sp-tool-icon sp-tool-${icon}`} aria-hidden="true" />
    </button>
  );
  return (
    <>
      {toggle(pinned, "pin", "tip.qcRemove", "tip.qcAdd", onPin)}
      {toggle(focused, "focus", "tip.focusRemove", "tip.focusAdd", onFocus)}
    </>
  );
}
