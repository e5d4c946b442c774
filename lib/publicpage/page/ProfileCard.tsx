// The /u page's profile card: name, power, bio, links, the id, the address to copy or show as a QR
// code, and the report of another player's page.
import { useState } from "react";
import { OutsideLink } from "../../frame/OutsideLink";
import { formatTekkenId, WAVU_SITE } from "../../imports/resultsImport";
import { openFeedbackDialog } from "../../telemetry/feedback";
import { LOCALE_TAGS } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { publicAddress, type PageView } from "./pageRules";
import { QrDialog } from "./QrDialog";

export function ProfileCard({ view, other }: { view: PageView; other: boolean }) {
  const t = useT();
  const lang = useLang();
  const [copied, setCopied] = useState<"discord" | "url" | null>(null);
  const [qrOpen, setQrOpen] = useState(false);
  const shown = view.name || formatTekkenId(view.id);
  const address = publicAddress(view.id);
  const copy = (what: "discord" | "url", text: string) => {
    void navigator.clipboard
      ?.writeText(text)
      .then(() => {
        setCopied(what);
        setTimeout(() => setCopied((c) => (c === what ? null : c)), 1500);
      })
      .catch(() => {});
  };
  const report = () =>
    openFeedbackDialog({
      title: t("mypage.reportTitle"),
      hint: t("report.hint"),
      placeholder: t("report.placeholder"),
      extraMeta: ["type: report", "noteKind: page", "where: " + view.id, "author: " + (view.name || "-"), "note: " + [...(view.bio ?? "")].slice(0, 500).join("")],
    });
  const power = view.stats?.power;
  return (
    <aside className="pp-card pp-profile" data-testid="pp-profile">
      <div className="pp-who">
        <span className="pp-initial" aria-hidden="true">
          {[...shown][0] ?? "?"}
        </span>
        <div className="pp-whotext">
          <div className="pp-name" data-testid="pp-name">
            {shown}
          </div>
          {power !== undefined ? (
            <div className="pp-muted">
              {t("wavuid.power")} <b className="pp-num">{power.toLocaleString(LOCALE_TAGS[lang])}</b>
            </div>
          ) : null}
        </div>
      </div>
      {view.bio ? (
        <p className="pp-bio" data-testid="pp-biotext">
          {view.bio}
        </p>
      ) : null}
      <ul className="pp-links">
        {view.x ? (
          <li>
            <OutsideLink href={`https://x.com/${encodeURIComponent(view.x)}`}>X @{view.x}</OutsideLink>
          </li>
        ) : null}
        <li>
          <OutsideLink href={`${WAVU_SITE}player/${encodeURIComponent(view.id)}`}>{t("mypage.statsWavu")}</OutsideLink>
        </li>
        {view.discord ? (
          <li>
            <button type="button" className="pp-btn pp-small" data-testid="pp-copy-discord" onClick={() => copy("discord", view.discord!)}>
              Discord: {view.discord} · {copied === "discord" ? t("mypage.copied") : t("mypage.copy")}
            </button>
          </li>
        ) : null}
      </ul>
      <div className="pp-idline">
        <span className="pp-muted">Tekken ID</span> <span className="pp-num" data-testid="pp-id">{formatTekkenId(view.id)}</span>
      </div>
      <div className="pp-row">
        {address ? (
          <button type="button" className="pp-btn pp-small" onClick={() => copy("url", address)}>
            {copied === "url" ? t("mypage.copied") : t("mypage.copyUrl")}
          </button>
        ) : null}
        {address ? (
          <button type="button" className="pp-btn pp-small" data-testid="pp-qr-open" onClick={() => setQrOpen(true)}>
            {t("mypage.qr")}
          </button>
        ) : null}
        {other ? (
          <button type="button" className="pp-btn pp-small" data-testid="pp-report" onClick={report}>
            {t("mypage.report")}
          </button>
        ) : null}
      </div>
      {qrOpen && address ? <QrDialog address={address} onClose={() => setQrOpen(false)} /> : null}
    </aside>
  );
}
