// The general tab: language, command notation or control type, Match Scan, the battle-log
// import (SF6), residency, activity recording and the developer section.
import { useEffect, useState } from "react";
import {
  getPackagedAutostartState,
  isDesktopShell,
  openOtherGame,
  openStartupSettings,
  playtimeSetEnabled,
  setResidency,
} from "../bridge/backendBridge";
import { Button, ChoiceButton } from "../frame/formKit";
import { showToast } from "../frame/toast";
import { isTekken8 } from "../game/gameBuild";
import { patchSettings, readSettings } from "../store/localStore";
import { openFeedbackDialog } from "../telemetry/feedback";
import { trackEvent } from "../telemetry/analytics";
import { currentNotation, LANG_NAMES, LANGS, loadTexts, lookupText, setLang, setNotation, type Lang } from "../texts/texts";
import { useLang, useNotation, useT } from "../texts/useTexts";
import { Card, CardTitle, Note, OnOff, Row, SwitchRow } from "./kit";
import { useSettings } from "../store/hooks";
import { BbcImportSection } from "./BbcSection";
import { ScanSection } from "./ScanSection";
import { RESIDENCY_EXTERNAL_EVENT } from "../bridge/windowEvents";

const ignore = () => {};
const RESIDENCY_TOAST_MS = 6000;

function LanguageSection() {
  const t = useT();
  const lang = useLang();
  const choose = (next: Lang) => {
    if (next === lang) return;
    const before = currentNotation(readSettings());
    setLang(next);
    const after = currentNotation(readSettings());
    if (after !== before) {
      const key = after === "std" ? "settings.cmdNotationToastStd" : "settings.cmdNotationToastTenkey";
      // Told in the new language, so once its texts are in.
      void loadTexts(next).then(() => showToast(lookupText(key, next)));
    }
  };
  return (
    <Card testid="language-section">
      <CardTitle>{t("settings.language")}</CardTitle>
      <Row>
        {LANGS.map((l) => (
          <ChoiceButton key={l} selected={l === lang} onClick={() => choose(l)} data-testid={`lang-${l}`} lang={l}>
            {LANG_NAMES[l]}
          </ChoiceButton>
        ))}
      </Row>
      {lang === "ko" ? (
        <>
          <Note>{t("settings.langKoHelp")}</Note>
          <Button small onClick={() => openFeedbackDialog()} data-testid="lang-feedback">
            {t("common.feedback")}
          </Button>
        </>
      ) : null}
    </Card>
  );
}

function NotationSection() {
  const t = useT();
  const n = useNotation();
  return (
    <Card testid="notation-section">
      <CardTitle>{t("settings.cmdNotation")}</CardTitle>
      <Row>
        <ChoiceButton selected={n === "std"} onClick={() => setNotation("std")} data-testid="notation-std">
          {t("settings.cmdNotationStd")}
        </ChoiceButton>
        <ChoiceButton selected={n === "tenkey"} onClick={() => setNotation("tenkey")} data-testid="notation-tenkey">
          {t("settings.cmdNotationTenkey")}
        </ChoiceButton>
      </Row>
      <Note>{t("settings.cmdNotationDesc")}</Note>
    </Card>
  );
}

function ControlsSection() {
  const t = useT();
  const s = useSettings();
  const v = s.sf6Controls === "modern" ? "modern" : "classic";
  return (
    <Card testid="controls-section">
      <CardTitle>{t("settings.sf6Controls")}</CardTitle>
      <Row>
        <ChoiceButton selected={v === "classic"} onClick={() => patchSettings({ sf6Controls: "classic" })} data-testid="controls-classic">
          {t("settings.sf6ControlsClassic")}
        </ChoiceButton>
        <ChoiceButton selected={v === "modern"} onClick={() => patchSettings({ sf6Controls: "modern" })} data-testid="controls-modern">
          {t("settings.sf6ControlsModern")}
        </ChoiceButton>
      </Row>
      <Note>{t("settings.sf6ControlsDesc")}</Note>
    </Card>
  );
}

type ResidencyMessage = null | "unavailable" | "autostartFailed" | "disabledByWindows";

function ResidencySection() {
  const t = useT();
  const lang = useLang();
  const s = useSettings();
  const [on, setOn] = useState(s.residency === true);
  const [message, setMessage] = useState<ResidencyMessage>(null);
  useEffect(() => setOn(readSettings().residency === true), [s.residency]);
  useEffect(() => {
    const onExternal = (e: Event) => {
      setOn((e as CustomEvent).detail === true);
      setMessage(null);
    };
    window.addEventListener(RESIDENCY_EXTERNAL_EVENT, onExternal);
    return () => window.removeEventListener(RESIDENCY_EXTERNAL_EVENT, onExternal);
  }, []);
  const change = async (next: boolean) => {
    const previous = on;
    setOn(next);
    patchSettings({ residency: next });
    setMessage(null);
    let applied: boolean;
    try {
      applied = await setResidency(next, lang === "ja" ? "ja" : "en");
    } catch {
      setOn(previous);
      patchSettings({ residency: previous });
      setMessage("unavailable");
      return;
    }
    trackEvent(next ? "residency_enabled" : "residency_disabled", { source: "settings" });
    if (!next) return;
    if (applied) {
      // long enough to read where the tray icon is before it goes
      showToast(t("residency.enabledToast"), { ms: RESIDENCY_TOAST_MS });
      return;
    }
    const state = await getPackagedAutostartState().catch(() => null);
    setMessage(state === "disabledByUser" ? "disabledByWindows" : "autostartFailed");
    trackEvent("residency_autostart_failed", { source: "settings" });
  };
  const tk8 = isTekken8();
  return (
    <Card id="residency" testid="residency-section">
      <CardTitle>{t("residency.title")}</CardTitle>
      <SwitchRow label={t(tk8 ? "residency.enable" : "residency.enableSf6")}>
        <OnOff label={t("residency.title")} testid="residency" value={on} onChange={(v) => void change(v)} />
      </SwitchRow>
      <Note>{t(tk8 ? "residency.enableDesc" : "residency.enableDescSf6")}</Note>
      {message === "unavailable" ? (
        <Note warn testid="residency-message">
          {t("residency.unavailable")}
        </Note>
      ) : null}
      {message === "autostartFailed" ? (
        <Note warn testid="residency-message">
          {t("residency.autostartFailed")}
        </Note>
      ) : null}
      {message === "disabledByWindows" ? (
        <div data-testid="residency-message">
          <Note warn>{t("residency.autostartDisabledByWindows")}</Note>
          <Button small onClick={() => void openStartupSettings().catch(ignore)} data-testid="open-startup-settings">
            {t("residency.openStartupSettings")}
          </Button>
        </div>
      ) : null}
    </Card>
  );
}

function ActivitySection() {
  const t = useT();
  const lang = useLang();
  const s = useSettings();
  const on = s.playtime !== false;
  const what = t(isTekken8() && s.scanMode === "console" ? "playtime.whatConsole" : "playtime.what");
  return (
    <Card id="playtime" testid="activity-section">
      <CardTitle>{t("playtime.title")}</CardTitle>
      <SwitchRow label={t("playtime.record")}>
        <OnOff
          label={t("playtime.record")}
          testid="playtime"
          value={on}
          onChange={(v) => {
            patchSettings({ playtime: v });
            void playtimeSetEnabled(v).catch(ignore);
          }}
        />
      </SwitchRow>
      <Note>{what + (lang === "ja" ? "" : " ") + t("playtime.recordDesc")}</Note>
    </Card>
  );
}

function DeveloperSection() {
  const tk8 = isTekken8();
  const [error, setError] = useState<string | null>(null);
  return (
    <Card testid="developer-section">
      <CardTitle>ゲームの版（開発者向け）</CardTitle>
      {isDesktopShell() ? (
        <Button
          small
          title="もう一方のゲームの版を開きます（ゲームはビルドで決まるので、別のアプリ／devサーバーに移ります）"
          onClick={() => {
            setError(null);
            openOtherGame().catch((e: unknown) => setError(String(e)));
          }}
        >
          {tk8 ? "SF6版を開く" : "TEKKEN 8版を開く"}
        </Button>
      ) : null}
      {error ? <Note warn>{error}</Note> : null}
    </Card>
  );
}

export function GeneralTab() {
  const shell = isDesktopShell();
  const s = useSettings();
  const tk8 = isTekken8();
  return (
    <div data-testid="tab-general">
      <LanguageSection />
      {tk8 ? <NotationSection /> : <ControlsSection />}
      <ScanSection />
      {!tk8 ? <BbcImportSection /> : null}
      {shell ? <ResidencySection /> : null}
      {shell ? <ActivitySection /> : null}
      {s.preRelease === true ? <DeveloperSection /> : null}
    </div>
  );
}
