// What a second claimant of a TEKKEN id sees: the id is another account's, and a button that tells
// the service's operator, who moves the id to this account once it is shown to be theirs.
import { openFeedbackDialog } from "../telemetry/feedback";
import { Button } from "../frame/formKit";
import { useT } from "../texts/useTexts";

export function TekkenIdTaken({ id, uid }: { id: string; uid: string }) {
  const t = useT();
  return (
    <div data-testid="tekken-id-taken" role="alert" style={{ display: "grid", gap: 8, justifyItems: "start" }}>
      <span style={{ color: "var(--warning-text)", overflowWrap: "anywhere", lineHeight: 1.6 }}>{t("wavuid.taken")}</span>
      <Button
        small
        data-testid="tekken-id-claim"
        onClick={() => openFeedbackDialog({ title: t("wavuid.claimTitle"), hint: t("wavuid.claimHint"), extraMeta: ["type: tekken-id-claim", "where: " + id, "account: " + uid] })}
      >
        {t("wavuid.claim")}
      </Button>
    </div>
  );
}
