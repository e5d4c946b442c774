// The support and information tab: the community introduction, support and contacts, the
// update check (desktop), and the credits of the data.
import { useState, type ReactNode } from "react";
import { isDesktopShell, isPackagedBuild } from "../bridge/backendBridge";
import { Button } from "../frame/formKit";
import { OutsideLink } from "../frame/OutsideLink";
import { showToast } from "../frame/toast";
import { isTekken8 } from "../game/gameBuild";
import { serviceConfigured } from "../account/dataClient";
import { openFeedbackDialog } from "../telemetry/feedback";
import { fill, jaOrEn } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { changelogUrl } from "../releases/releaseNotes";
import { useAppVersion } from "../releases/appVersion";
import { DownloadIcon } from "../update/UpdateChip";
import { updateState } from "../update/updateState";
import { CREDIT_SITES, makerAddress } from "../game/addresses";
import { Card, CardTitle, Note, Row } from "./kit";

const FEEDBACK_COUNT_KEY = "toravel.feedbackCount";

function feedbackCount(): number {
  try {
    const n = Number(localStorage.getItem(FEEDBACK_COUNT_KEY));
    return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
  } catch {
    return 0;
  }
}

function ChatIcon() {
  return (
    <svg width="15" height="15" viewBox="0 0 24 24" aria-hidden="true">
      <path d="M4 5h16v11H9l-5 4z" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinejoin="round" />
    </svg>
  );
}

function PeopleIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
      <circle cx="9" cy="8" r="3.2" fill="none" stroke="currentColor" strokeWidth="1.8" />
      <circle cx="17" cy="9" r="2.5" fill="none" stroke="currentColor" strokeWidth="1.6" />
      <path d="M3 19c.6-3.3 3-5 6-5s5.4 1.7 6 5M15 14.5c2.6 0 4.6 1.4 5.2 4" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" />
    </svg>
  );
}

function CommunitySection() {
  const t = useT();
  const [open, setOpen] = useState(false);
  return (
    <Card testid="community-section">
      <CardTitle>
        <PeopleIcon />
        {t("csection.title")}
      </CardTitle>
      {["shared.intro1", "shared.intro2", "shared.intro3", "shared.intro4"].map((k) => (
        <Note key={k}>{t(k)}</Note>
      ))}
      <Button small onClick={() => setOpen((o) => !o)} aria-expanded={open}>
        {t(open ? "shared.toggleHide" : "shared.toggleShow")}
      </Button>
      {open ? (
        <ul style={{ margin: "10px 0 0", paddingLeft: 20, lineHeight: 1.7, color: "var(--text-secondary)" }}>
          {Array.from({ length: 10 }, (_, i) => (
            <li key={i}>{t(`shared.item${i + 1}`)}</li>
          ))}
        </ul>
      ) : null}
    </Card>
  );
}

function Joined({ parts }: { parts: ReactNode[] }) {
  const shown = parts.filter((p) => p !== null);
  return (
    <>
      {shown.map((p, i) => (
        <span key={i}>
          {i > 0 ? " · " : null}
          {p}
        </span>
      ))}
    </>
  );
}

function SupportSection() {
  const t = useT();
  const lang = useLang();
  const version = useAppVersion();
  const count = feedbackCount();
  const box = makerAddress(jaOrEn(lang) === "ja" ? "questionBoxJa" : "questionBoxEn");
  const dm = makerAddress("xDirectMessage");
  const mail = makerAddress("contactEmail");
  const changelog = changelogUrl(lang);
  return (
    <Card testid="support-section">
      <CardTitle>{t("settings.support")}</CardTitle>
      <Note>{t("settings.supportBody")}</Note>
      <Row>
        <Button onClick={() => openFeedbackDialog()} data-testid="support-feedback">
          <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
            <ChatIcon />
            {t("common.feedback")}
          </span>
        </Button>
      </Row>
      {count > 0 ? <Note>{fill(t("settings.feedbackThanks"), { n: count })}</Note> : null}
      <Note>{t("settings.supportReply")}</Note>
      <Note testid="support-contacts">
        <Joined
          parts={[
            box ? <OutsideLink href={box}>{t("settings.marshmallow")}</OutsideLink> : null,
            dm ? <OutsideLink href={dm}>{t("support.xdm")}</OutsideLink> : null,
            mail ? <span className="trvl-selectable-text">{mail}</span> : null,
          ]}
        />
      </Note>
      <Note testid="support-version">
        <Joined
          parts={[
            version ? <span>{fill(t("settings.appVersion"), { ver: version })}</span> : null,
            changelog ? <OutsideLink href={changelog}>{t("settings.changelogLink")}</OutsideLink> : null,
          ]}
        />
      </Note>
    </Card>
  );
}

function UpdatesSection() {
  const t = useT();
  const [checking, setChecking] = useState(false);
  if (isPackagedBuild()) {
    return (
      <Card testid="updates-section">
        <Note>{t("update.storeManaged")}</Note>
      </Card>
    );
  }
  const check = async () => {
    setChecking(true);
    const result = await updateState.manualCheck();
    setChecking(false);
    if (result === "latest") showToast(t("update.latest"));
    else if (result === "failed") showToast("⚠ " + t("update.checkFailed"));
    else if (result === "store") showToast(t("update.storeManaged"));
  };
  return (
    <Card testid="updates-section">
      <CardTitle>{t("update.chip")}</CardTitle>
      <Button disabled={checking} onClick={() => void check()} data-testid="update-check">
        <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
          <DownloadIcon />
          {t(checking ? "update.checking" : "update.check")}
        </span>
      </Button>
    </Card>
  );
}

function Site({ site }: { site: { label: string; href: string } }) {
  if (!site.href) return null;
  return (
    <li>
      <OutsideLink href={site.href}>{site.label}</OutsideLink>
    </li>
  );
}

function DataAboutSection() {
  const t = useT();
  const list = { margin: "4px 0 10px", paddingLeft: 20, lineHeight: 1.8 } as const;
  return (
    <Card testid="data-about-section">
      <CardTitle>{t("settings.dataAbout")}</CardTitle>
      {isTekken8() ? (
        <>
          <Note>{t("settings.credit1")}</Note>
          <ul style={list}>
            <Site site={CREDIT_SITES.tekkenDocs} />
            <Site site={CREDIT_SITES.wavuWiki} />
            <Site site={CREDIT_SITES.frameData} />
            <Site site={CREDIT_SITES.strategy} />
          </ul>
          <Note>{t("settings.credit3")}</Note>
          <ul style={list}>
            <Site site={CREDIT_SITES.wavuWank} />
          </ul>
          <Note>{t("settings.credit2")}</Note>
        </>
      ) : (
        <>
          <Note>{t("settings.credit1Sf6")}</Note>
          <ul style={list}>
            <Site site={CREDIT_SITES.sf6MoveData} />
          </ul>
          <Note>{t("settings.credit3Sf6")}</Note>
          <Note>{t("settings.credit2Sf6")}</Note>
        </>
      )}
    </Card>
  );
}

export function InfoTab() {
  return (
    <div data-testid="tab-info">
      {serviceConfigured() ? <CommunitySection /> : null}
      <SupportSection />
      {isDesktopShell() ? <UpdatesSection /> : null}
      <DataAboutSection />
    </div>
  );
}
