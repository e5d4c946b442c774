// The credit of the imported TEKKEN 8 results, with the service's name linking to the user's player
// page there (or to the site without a registered id).
import { useSignInState } from "../account/signInState";
import { currentGameId } from "../game/gameBuild";
import { OutsideLink } from "../frame/OutsideLink";
import { registeredTekkenId, WAVU_SITE } from "../imports/resultsImport";
import { useT } from "../texts/useTexts";

export function WavuCredit() {
  const t = useT();
  const sign = useSignInState();
  if (currentGameId() !== "tekken8") return null;
  const id = sign.realAccount && sign.userId ? registeredTekkenId(sign.userId) : null;
  const href = id ? `${WAVU_SITE}player/${encodeURIComponent(id)}` : WAVU_SITE;
  const [before, after = ""] = t("wavu.credit").split("Wavu Wank");
  return (
    <p className="lg-credit" data-testid="wavu-credit" style={{ fontSize: 12, color: "var(--text-tertiary, var(--text-secondary))", margin: "12px 0 0", textAlign: "right" }}>
      {before}
      <OutsideLink href={href}>Wavu Wank</OutsideLink>
      {after}
    </p>
  );
}
