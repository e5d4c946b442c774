// The character picker of the log pages: a button (and Ctrl/⌘+K while no text field has the focus)
// that picks an opponent character and goes to its page on /log/opponents, keeping the period.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { isEditableTarget } from "../frame/globalKeys";
import { submitModifierText } from "../frame/notices";
import { fill } from "../texts/texts";
import { useT } from "../texts/useTexts";
import { usePeriod } from "./LogParts";
import { logHref } from "./logQuery";
import { CharacterPicker, pickedCharacterId } from "../characters/CharacterPicker";
import { listCharacters, listSheets } from "../store/sheets";

export function OpponentPickButton({ label, className = "lg-btn" }: { label?: string; className?: string }) {
  const t = useT();
  const navigate = useNavigate();
  const period = usePeriod();
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.key !== "k" && e.key !== "K") || e.shiftKey || !(e.ctrlKey || e.metaKey)) return;
      if (isEditableTarget(e.target) || document.querySelector("[data-trvl-keymodal]")) return;
      e.preventDefault();
      setOpen(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <>
      <button
        type="button"
        className={className}
        // with a label the button names the character on show: it changes it
        title={label ? t("logpage.changeChar") : fill(t("logpage.pickCharTitle"), { k: submitModifierText() })}
        onClick={() => setOpen(true)}
        data-testid="pick-opponent"
      >
        {label ?? t("logpage.pickChar")}
      </button>
      {open ? (
        <CharacterPicker
          role="opponent"
          characters={listCharacters()}
          sheets={listSheets()}
          onClose={() => setOpen(false)}
          onPick={(pick) => {
            setOpen(false);
            navigate(logHref("/log/opponents", { opp: pickedCharacterId(pick), period }));
          }}
        />
      ) : null}
    </>
  );
}
