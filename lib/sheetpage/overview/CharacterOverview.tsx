// The character overview under the sheet title; nothing for a character without one.
import { useLang } from "../../texts/useTexts";
import { overviewOf, overviewSentences } from "./overview";
import "./overview.css";

export function CharacterOverview({ englishName }: { englishName: string | null | undefined }) {
  const lang = useLang();
  const text = overviewOf(englishName, lang);
  if (!text) return null;
  return (
    <div className="ov-text" data-testid="character-overview" lang={lang}>
      {overviewSentences(text, lang).map((s, i) => (
        <p key={i} className="ov-line">{s}</p>
      ))}
    </div>
  );
}
