// The status line under the recent records: in TEKKEN 8 with a registered id, when the next fetch of
// opponents' names from the results service comes; in Street Fighter 6, that the battle log has not
// been readable since a time, with the way to sign in again.
import { Link } from "react-router";
import { useSignInState } from "../account/signInState";
import { OutsideLink } from "../frame/OutsideLink";
import { currentGameId } from "../game/gameBuild";
import { battleLogErrorAt } from "../imports/battleLogLink";
import { registeredTekkenId, WAVU_SITE } from "../imports/resultsImport";
import { useSettings } from "../store/hooks";
import { fill, LOCALE_TAGS } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { dateTimeText } from "./format";
import { useTenMinuteNow } from "./hooks";

const TEN_MIN = 600_000;
const SERVICE = "Wavu Wank";

/** The text cut before its last parenthesis, so the parenthesised part can be kept on one line. */
function splitTail(text: string): [string, string] {
  const at = Math.max(text.lastIndexOf("（"), text.lastIndexOf("("));
  return at > 0 ? [text.slice(0, at), text.slice(at)] : [text, ""];
}

function WavuNextLine() {
  const t = useT();
  const lang = useLang();
  const sign = useSignInState();
  const now = useTenMinuteNow();
  const id = sign.realAccount && sign.userId ? registeredTekkenId(sign.userId) : null;
  if (!id) return null;
  const next = Math.floor(now / TEN_MIN) * TEN_MIN + TEN_MIN;
  const at = new Date(next).toLocaleTimeString(LOCALE_TAGS[lang], { hour: "2-digit", minute: "2-digit", hour12: false });
  const [head, tail] = splitTail(fill(t("logpage.wavuNext"), { at }));
  const [before, after = ""] = head.split(SERVICE);
  return (
    <p className="lg-notice" data-testid="wavu-next">
      {before}
      <OutsideLink href={`${WAVU_SITE}player/${encodeURIComponent(id)}`}>{SERVICE}</OutsideLink>
      {after}
      <span style={{ whiteSpace: "nowrap" }}>{tail}</span>
    </p>
  );
}

function BattleLogErrorLine() {
  const t = useT();
  const lang = useLang();
  useSettings();
  const at = battleLogErrorAt();
  if (!at) return null;
  return (
    <p className="lg-notice" role="status" data-testid="bbc-error" style={{ color: "var(--warning-text)" }}>
      {fill(t("logpage.bbcError"), { at: dateTimeText(at, lang) })}{" "}
      <Link className="lg-link" to="/settings#import-bbc" data-testid="bbc-error-fix">
        {t("logpage.bbcErrorFix")}
      </Link>
    </p>
  );
}

export function RecentStatusLine() {
  return currentGameId() === "sf6" ? <BattleLogErrorLine /> : <WavuNextLine />;
}
