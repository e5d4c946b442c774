// Routes whose pages arrive later show this plain page so the header's links lead somewhere honest.
import { useT } from "../texts/useTexts";

/** titleKey names the page's heading text; the home page shows the product name instead. */
export function PlaceholderPage({ titleKey }: { titleKey: string | null }) {
  const t = useT();
  return (
    <main className="trvl-page trvl-placeholder" data-testid="placeholder-page">
      <h1 className="trvl-placeholder-title">{titleKey ? t(titleKey) : "TORAVEL"}</h1>
      <p className="trvl-placeholder-body">{t("frame.placeholderBody")}</p>
    </main>
  );
}
