// Keys that would leave or jump the page: Backspace never navigates, Alt+Left goes back inside
// the application, and neither works while an editor holds the edit lock.
import { useEffect } from "react";
import { useLocation, useNavigate } from "react-router";
import { lookupText } from "../texts/texts";
import { currentLang } from "../texts/texts";
import { isEditing } from "./editLock";
import { goBack } from "./navHistory";
import { isMacLike } from "./notices";
import { showToast } from "./toast";

const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "tel", "email", "password", "number", "date", "datetime-local", "month", "time", "week", ""]);

export function isEditableTarget(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  if (el.isContentEditable) return true;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has((el.getAttribute("type") ?? "").toLowerCase());
  return false;
}

export function GlobalKeys() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  useEffect(() => {
    const mac = isMacLike();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Backspace" && !isEditableTarget(e.target)) {
        e.preventDefault();
        return;
      }
      if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
      const modifier = mac ? e.metaKey && !isEditableTarget(e.target) : e.altKey;
      if (!modifier) return;
      if (isEditing()) {
        e.preventDefault();
        e.stopPropagation();
        showToast(lookupText("toast.noBackWhileEditing", currentLang()));
        return;
      }
      if (e.key === "ArrowLeft") {
        e.preventDefault();
        e.stopPropagation();
        goBack(navigate, pathname);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [navigate, pathname]);
  return null;
}
