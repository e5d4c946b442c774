// The quick-check pin and My Focus toggles shared by card lines and summary items.
import { useT } from "../../texts/useTexts";
import { Icon } from "../../frame/icons";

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
      <Icon name={icon} size={13} />
    </button>
  );
  return (
    <>
      {toggle(pinned, "pin", "tip.qcRemove", "tip.qcAdd", onPin)}
      {toggle(focused, "focus", "tip.focusRemove", "tip.focusAdd", onFocus)}
    </>
  );
}
