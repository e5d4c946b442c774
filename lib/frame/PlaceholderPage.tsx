// Routes whose pages arrive later show this plain page so the header's links lead somewhere honest.
import { useT } from "../texts/useTexts";

export function PlaceholderPage({ titleKey }: { titleKey: string }) {
  const t = useT();
  return (
    <main className="trvl-page trvl-placeholder" data-testid="placeholder-page">
      <h1 className="trvl-placeholder-title">{t(titleKey)}</h1>
      <p className="trvl-placeholder-body">{t("frame.placeholderBody")}</p>
    </main>
  );
}
