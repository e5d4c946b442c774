// The Buckler's Boot Camp battle-log link in the settings (Street Fighter 6 build): sign in, fetch
// now, stop, and the last status of the link.
import { useEffect, useState } from "react";
import { bbcLogout, isDesktopShell } from "../bridge/backendBridge";
import { BBC_STATUS_EVENT } from "../bridge/windowEvents";
import { Button } from "../frame/formKit";
import { clearLinkSettings, fetchBattleLogNow, startBbcSignIn, type BbcStatus } from "../imports/battleLogLink";
import { useSettings } from "../store/hooks";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { dateTimeText } from "../log/format";
import { Card, CardTitle, Note, Row } from "./kit";

export function BbcImportSection() {
  const t = useT();
  const lang = useLang();
  const s = useSettings();
  const sid = s.sf6BbcEnabled === true && typeof s.sf6BbcSid === "string" && s.sf6BbcSid !== "" ? s.sf6BbcSid : null;
  const [status, setStatus] = useState<BbcStatus | null>(null);
  const [fetching, setFetching] = useState(false);
  const [stopped, setStopped] = useState<string | null>(null);

  useEffect(() => {
    const on = (e: Event) => {
      setStatus((e as CustomEvent<BbcStatus>).detail ?? null);
      setFetching(false);
    };
    window.addEventListener(BBC_STATUS_EVENT, on);
    return () => window.removeEventListener(BBC_STATUS_EVENT, on);
  }, []);

  const lastAt = typeof s.sf6BbcLastAt === "string" ? s.sf6BbcLastAt : null;
  const errorAt = typeof s.sf6BbcErrorAt === "string" ? s.sf6BbcErrorAt : null;
  let line: string | null = null;
  if (status?.kind === "error") line = t("bbc.statusError");
  else if (status?.kind === "ok") line = fill(t("bbc.statusOk"), { n: status.n });
  else if (status?.kind === "sid") line = null;
  else if (sid && errorAt) line = t("bbc.statusError");
  else if (lastAt) line = fill(t("bbc.lastAt"), { at: dateTimeText(lastAt, lang) });

  return (
    <Card id="import-bbc" testid="bbc-import">
      <CardTitle>{t("bbc.title")}</CardTitle>
      <Note>{t("bbc.desc")}</Note>
      <Note>{t("bbc.note")}</Note>
      {sid ? (
        <>
          <Note testid="bbc-connected">{fill(t("bbc.connected"), { sid })}</Note>
          <Row>
            <Button
              data-testid="bbc-fetch"
              disabled={fetching}
              onClick={() => {
                setFetching(true);
                void fetchBattleLogNow().then((started) => {
                  if (started) return;
                  setFetching(false);
                  setStatus({ kind: "error" });
                });
              }}
            >
              {fetching ? t("bbc.statusFetching") : t("bbc.fetchNow")}
            </Button>
            <Button
              data-testid="bbc-disconnect"
              onClick={() => {
                clearLinkSettings();
                setStatus(null);
                bbcLogout().then(
                  () => setStopped(t("bbc.disconnected")),
                  () => setStopped(t("bbc.disconnectedManual")),
                );
              }}
            >
              {t("bbc.disconnect")}
            </Button>
          </Row>
        </>
      ) : (
        <Row>
          <Button data-testid="bbc-connect" disabled={!isDesktopShell()} onClick={() => void startBbcSignIn().catch(() => {})}>
            {t("bbc.connect")}
          </Button>
        </Row>
      )}
      {stopped ? <Note testid="bbc-stopped">{stopped}</Note> : null}
      {line ? (
        <Note testid="bbc-status" warn={line === t("bbc.statusError")}>
          {line}
        </Note>
      ) : null}
    </Card>
  );
}
