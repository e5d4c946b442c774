// The keyboard help of the sheet page (Ctrl+/ or ? outside text fields).
import { isDesktopShell } from "../bridge/backendBridge";
import { isAppleSystem } from "../moveref/refText";
import { displayAccelerator, storedHotkey } from "../settings/hotkey";
import { readSettings } from "../store/localStore";
import { useT } from "../texts/useTexts";

const ROWS: ReadonlyArray<[string, string]> = [
  ["Ctrl+F", "help.find"],
  ["Ctrl+Shift+F", "help.findReset"],
  ["Enter / Shift+Enter", "help.palNav"],
  ["1–9 Q–L 0 ← → ↑ ↓ Enter Shift Tab", "help.pickCard"],
  ["Ctrl+N", "help.newCard"],
  ["Ctrl+K", "help.charSearch"],
  ["Ctrl+Z", "help.undo"],
  ["Ctrl+Y / Ctrl+Shift+Z", "help.redo"],
  ["Ctrl+Enter", "help.nextNote"],
  ["Home / End", "help.jumpEnds"],
  ["Esc", "help.esc"],
  ["Ctrl+/", "help.toggle"],
];

export function HelpPanel({ onClose }: { onClose: () => void }) {
  const t = useT();
  const apple = isAppleSystem();
  const keys = (k: string) => (apple ? k.replace(/Ctrl\+/g, "⌘") : k);
  return (
    <div className="sp-help" role="dialog" aria-label={t("help.title")} data-testid="sheet-help">
      <div className="sp-help-head">
        <strong>{t("help.title")}</strong>
        <button type="button" className="sp-icon-btn" aria-label={t("card.close")} onClick={onClose}>
          ✕
        </button>
      </div>
      <table>
        <tbody>
          {ROWS.map(([k, text]) => (
            <tr key={text}>
              <td>
                <kbd>{keys(k)}</kbd>
              </td>
              <td>{t(text)}</td>
            </tr>
          ))}
          {isDesktopShell() ? (
            <tr>
              <td>
                <kbd>{displayAccelerator(storedHotkey(readSettings().ocrHotkey))}</kbd>
              </td>
              <td>{t("sheetpage.helpOcr")}</td>
            </tr>
          ) : null}
        </tbody>
      </table>
    </div>
  );
}
