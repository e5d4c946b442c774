// The community introduction: shown once the community feature is on and the user has not yet
// accepted it. It has no way to close but its button, and it counts as a notice on screen.
import { useState, useSyncExternalStore } from "react";
import { patchSettings, readSettings, subscribeStore } from "../../lib/store/localStore";
import { serviceConfigured } from "../../lib/account/dataClient";
import { viewOnlyMode } from "../../lib/account/viewOnly";
import { cloudSyncView } from "../../lib/cloud/syncView";
import { startCommunitySharing } from "../../lib/community/appWiring";
import { useT } from "../../lib/texts/useTexts";
import { ModalOverlay, ModalPanel } from "../../lib/frame/modal";
import { Icon } from "../../lib/frame/icons";
import { useModal } from "../../lib/frame/useModal";
import { FONT, primaryButtonStyle, secondaryButtonStyle } from "../../lib/frame/uiKit";

export function onboardingPending(): boolean {
  if (!serviceConfigured()) return false;
  if (readSettings().communityConsentV2 === true) return false;
  if (viewOnlyMode()) return false;
  const sync = cloudSyncView();
  return !sync.checking && !sync.choosing;
}

export function OnboardingDialog() {
  const pending = useSyncExternalStore(subscribeStore, onboardingPending, () => false);
  return pending ? <OnboardingPanel /> : null;
}

function OnboardingPanel() {
  const t = useT();
  const [showItems, setShowItems] = useState(false);
  const modal = useModal();
  return (
    <ModalOverlay style={{ zIndex: 10050 }} data-trvl-notice="onboarding">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("onboarding.title")} style={{ maxWidth: 480, width: "100%", maxHeight: "calc(100vh - 40px)", overflowY: "auto", padding: 22 }}>
        <div style={{ fontSize: FONT.titleLg, fontWeight: 700, marginBottom: 12 }}>
          <Icon name="people" size={18} />{" "}
          {t("onboarding.title")}
        </div>
        {["shared.intro1", "shared.intro2", "shared.intro3", "shared.intro4"].map((k) => (
          <p key={k} style={{ lineHeight: 1.6, color: "var(--text-secondary)" }}>
            {t(k)}
          </p>
        ))}
        <button type="button" style={secondaryButtonStyle} onClick={() => setShowItems((v) => !v)}>
          {t(showItems ? "shared.toggleHide" : "shared.toggleShow")}
        </button>
        {showItems ? (
          <ul>
            {Array.from({ length: 10 }, (_, i) => (
              <li key={i}>{t(`shared.item${i + 1}`)}</li>
            ))}
          </ul>
        ) : null}
        <div style={{ marginTop: 16, textAlign: "right" }}>
          <button
            type="button"
            style={primaryButtonStyle}
            onClick={() => {
              patchSettings({ communityConsentV2: true });
              startCommunitySharing();
            }}
          >
            {t("onboarding.start")}
          </button>
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}
