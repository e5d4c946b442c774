// The TEKKEN 8 account in the settings: the registered TEKKEN id the online results are imported
// for, with what has been imported so far.
import { useEffect, useMemo, useReducer, useState } from "react";
import { Link } from "react-router";
import { useSignInState } from "../account/signInState";
import { isDesktopShell } from "../bridge/backendBridge";
import { WAVU_WHOAMI_EVENT } from "../bridge/windowEvents";
import { TextInput } from "../frame/formKit";
import { OutsideLink } from "../frame/OutsideLink";
import {
  formatTekkenId,
  guessTekkenIdNow,
  isGuessing,
  looksLikeSteamId,
  normalizeTekkenId,
  registerTekkenId,
  registeredName,
  registeredTekkenId,
  runResultsImport,
  setGuessing,
  subscribeRegistration,
  WAVU_SITE,
} from "../imports/resultsImport";
import type { WhoamiCandidate } from "../imports/TekkenIdNotice";
import { TekkenIdTaken } from "../imports/TekkenIdTaken";
import { listMatchLogs } from "../matchlog/matchLogStore";
import { useSettings } from "../store/hooks";
import { listCharacters } from "../store/sheets";
import { fillCounts } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { dateTimeText } from "../log/format";
import { Note, OnOff, Row, SubHeading, SwitchRow } from "./kit";

const playerPage = (id: string) => `${WAVU_SITE}player/${encodeURIComponent(id)}`;

/** The note with the service's name as a link, the rest of the text as text. */
function CreditNote({ text, href }: { text: string; href: string }) {
  const [before, after] = text.split("{wavu}");
  return (
    <Note>
      {before}
      <OutsideLink href={href}>Wavu Wank</OutsideLink>
      {after ?? ""}
    </Note>
  );
}

function importedSummary(): { n: number; latest: string | null; power: number | null; chars: string[] } {
  const logs = listMatchLogs().filter((r) => r.gameId === "tekken8" && (r.wavuAt?.length ?? 0) > 0);
  const byChar = new Map<string, number>();
  let latest: string | null = null;
  let power: number | null = null;
  for (const r of logs) {
    const last = r.wavuAt![r.wavuAt!.length - 1];
    if (!latest || last > latest) {
      latest = last;
      power = typeof r.yourProwess === "number" ? r.yourProwess : power;
    }
    if (r.yourCharId) byChar.set(r.yourCharId, (byChar.get(r.yourCharId) ?? 0) + r.wavuAt!.length);
  }
  const chars = listCharacters();
  const top = [...byChar].sort((a, b) => b[1] - a[1]).slice(0, 3);
  return { n: logs.length, latest, power, chars: top.map(([id]) => (chars.find((c) => c.id === id)?.nameEn ?? "").toUpperCase()).filter((x) => x !== "") };
}

export function TekkenIdSection() {
  const t = useT();
  const lang = useLang();
  useSettings();
  const sign = useSignInState();
  const uid = sign.realAccount ? sign.userId : null;
  // A registration stored elsewhere (the confirmation dialog, an import run) shows at once.
  const [, refresh] = useReducer((n: number) => n + 1, 0);
  useEffect(() => subscribeRegistration(refresh), []);
  const stored = uid ? registeredTekkenId(uid) : undefined;
  const [guessing, setGuessingShown] = useState<boolean | null>(null);
  const [text, setText] = useState<string | null>(null);
  const [message, setMessage] = useState<{ text: string; warn: boolean } | null>(null);
  // The id another account holds, while the field still shows it.
  const [taken, setTaken] = useState<string | null>(null);
  const shown = text ?? (stored ? formatTekkenId(stored) : "");
  // eslint-disable-next-line react-hooks/exhaustive-deps -- a new message follows an import run, whose summary is read again
  const summary = useMemo(() => (stored ? importedSummary() : null), [stored, message]);

  if (!uid) {
    return (
      <section id="tekken-id" data-testid="tekken-id">
        <SubHeading>{t("wavuid.title")}</SubHeading>
        <CreditNote text={t("wavuid.note")} href={WAVU_SITE} />
        <Note>{t("wavuid.signIn")}</Note>
      </section>
    );
  }

  const commit = async () => {
    if (text === null) return;
    const raw = text.trim();
    if (raw === "") {
      if (stored === null || stored === undefined) return setText(null);
    } else {
      const id = normalizeTekkenId(raw);
      if (!id) return setMessage({ text: t(looksLikeSteamId(raw) ? "wavuid.steamId" : "wavuid.invalid"), warn: true });
      if (id === stored) {
        setText(null);
        return;
      }
    }
    const id = raw === "" ? null : normalizeTekkenId(raw);
    const ok = await registerTekkenId(id);
    if (ok === "taken" && id) {
      setMessage(null);
      return setTaken(id);
    }
    setTaken(null);
    if (!ok) return setMessage({ text: t("wavuid.saveFailed"), warn: true });
    setText(null);
    setMessage({ text: t("dispname.saved"), warn: false });
    setTimeout(() => setMessage(null), 1800);
    void runResultsImport(true);
  };

  const guessOn = guessing ?? isGuessing(uid);
  const switchGuessing = async (on: boolean) => {
    setGuessing(uid, on);
    setGuessingShown(on);
    if (!on) return;
    const found = await guessTekkenIdNow(listMatchLogs());
    if (found.kind !== "found") return;
    const detail: WhoamiCandidate = { uid, id: found.id, name: found.name, matches: found.matches, via: "settings" };
    window.dispatchEvent(new CustomEvent(WAVU_WHOAMI_EVENT, { detail }));
  };

  return (
    <section id="tekken-id" data-testid="tekken-id">
      <SubHeading>{t("wavuid.title")}</SubHeading>
      <CreditNote text={t("wavuid.note")} href={stored ? playerPage(stored) : WAVU_SITE} />
      <Row>
        <TextInput
          aria-label="Tekken ID"
          data-testid="tekken-id-input"
          maxLength={20}
          placeholder={t("wavuid.placeholder")}
          // Wide enough for the placeholder in every language; never wider than the card.
          style={{ width: "24em", maxWidth: "100%", boxSizing: "border-box" }}
          value={shown}
          onChange={(e) => {
            setText(e.target.value);
            setTaken(null);
          }}
          onBlur={() => void commit()}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.nativeEvent.isComposing) void commit();
          }}
        />
        {message ? (
          <span data-testid="tekken-id-message" style={{ color: message.warn ? "var(--warning-text)" : "var(--text-secondary)", overflowWrap: "anywhere" }}>
            {message.text}
          </span>
        ) : null}
      </Row>
      {taken ? <TekkenIdTaken id={taken} uid={uid} /> : null}
      {stored && summary ? (
        <dl data-testid="tekken-id-summary" style={{ display: "grid", gridTemplateColumns: "max-content 1fr", gap: "4px 12px", margin: "8px 0" }}>
          <dt>{t("wavuid.name")}</dt>
          <dd style={{ margin: 0, overflowWrap: "anywhere" }}>{registeredName(uid, stored) ?? "—"}</dd>
          <dt>{t("wavuid.power")}</dt>
          <dd style={{ margin: 0 }}>{summary.power !== null ? summary.power.toLocaleString() : "—"}</dd>
          <dt>{t("wavuid.chars")}</dt>
          <dd style={{ margin: 0 }}>{summary.chars.length ? summary.chars.join(" · ") : "—"}</dd>
          <dt>{t("wavuid.imported")}</dt>
          <dd style={{ margin: 0 }}>{summary.latest ? fillCounts(t("wavuid.importedValue"), { n: summary.n, at: dateTimeText(summary.latest, lang) }, lang) : t("wavuid.importedNone")}</dd>
        </dl>
      ) : null}
      {!stored && isDesktopShell() ? (
        <>
          <SwitchRow label={t("wavuid.auto")}>
            <OnOff label={t("wavuid.auto")} testid="wavu-auto" value={guessOn} onChange={(v) => void switchGuessing(v)} />
          </SwitchRow>
          {guessOn ? <Note testid="wavu-auto-note">{t("wavuid.autoNote")}</Note> : null}
        </>
      ) : null}
      {stored ? (
        <Row>
          <OutsideLink href={playerPage(stored)}>{t("wavuid.openWavu")}</OutsideLink>
          <Link to="/u/" data-testid="tekken-id-mypage">
            {t("mypage.open")}
          </Link>
        </Row>
      ) : null}
    </section>
  );
}


