// A small "how to use" button for a page's own tools: it opens the frame's how-to guide.
import { OPEN_GUIDE_EVENT } from "../bridge/windowEvents";
import { useT } from "../texts/useTexts";

export function HowToButton({ className, testid }: { className?: string; testid?: string }) {
  const t = useT();
  return (
    <button
      type="button"
      className={className}
      title={t("howto.open")}
      aria-label={t("howto.open")}
      data-testid={testid}
      onClick={() => window.dispatchEvent(new Event(OPEN_GUIDE_EVENT))}
    >
      ?
    </button>
  );
}
