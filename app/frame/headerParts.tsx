// The header's feature parts: the attention and update chips, the version label, the playtime and
// streams panels, the notice bell and the community link. The composition root hands them to the header kit.
import { useEffect, useState } from "react";
import { Link, useLocation } from "react-router";
import { storagePressure } from "../../lib/store/localStore";
import { serviceConfigured } from "../../lib/account/dataClient";
import { cloudSyncView, subscribeCloudSync } from "../../lib/cloud/syncView";
import { communitySharingState } from "../../lib/community/contribution";
import { StreamsButton } from "../../lib/eventpages/StreamsPanel";
import { NoticeBell } from "../../lib/eventpages/NoticeBell";
import { recapSource } from "./recapSource";
import { useAppVersion } from "../../lib/releases/appVersion";
import { UpdateChip } from "../../lib/update/UpdateChip";
import { usePendingUpdate } from "../../lib/update/useUpdateState";
import { HeaderClock } from "../../lib/playtime/HeaderClock";
import { useT } from "../../lib/texts/useTexts";
import { HeaderBar, ToolLink } from "../../lib/frame/Header";
import { COMMUNITY_ROUTES, isAtOrBelow } from "../../lib/frame/headerRoutes";
import { STORAGE_PRESSURE_EVENT } from "../../lib/bridge/windowEvents";

type Attention = { key: string; sharingOnly: boolean } | null;

export function attentionOf(now: number): Attention {
  if (storagePressure()) return { key: "sync.chipStorageFull", sharingOnly: false };
  const sync = cloudSyncView();
  if (sync.status === "error" || ((sync.status === "pending" || sync.status === "saving") && now - sync.since >= 60_000)) {
    return { key: "sync.chipFailing", sharingOnly: false };
  }
  if (sync.status === "postponed") return { key: "sync.chipPostponed", sharingOnly: false };
  const troubles = communitySharingState.troubles();
  if (troubles.some((x) => x.kind === "failed")) return { key: "share.chipFailing", sharingOnly: true };
  if (troubles.some((x) => x.kind === "held" && now - x.at >= 60_000)) return { key: "share.chipHeld", sharingOnly: true };
  return null;
}

function AttentionChip() {
  const t = useT();
  const [, bump] = useState(0);
  useEffect(() => {
    const re = () => bump((n) => n + 1);
    window.addEventListener(STORAGE_PRESSURE_EVENT, re);
    const un1 = subscribeCloudSync(re);
    const un2 = communitySharingState.subscribe(re);
    const timer = setInterval(re, 15_000);
    // a sharing hold is shown once it is 60 s old: look again at that moment
    let holdTimer: ReturnType<typeof setTimeout> | undefined;
    const armHold = () => {
      clearTimeout(holdTimer);
      const next = communitySharingState.nextCheck();
      if (next !== null) holdTimer = setTimeout(() => (re(), armHold()), Math.max(0, next - Date.now()));
    };
    armHold();
    const un3 = communitySharingState.subscribe(armHold);
    return () => {
      window.removeEventListener(STORAGE_PRESSURE_EVENT, re);
      un1();
      un2();
      un3();
      clearInterval(timer);
      clearTimeout(holdTimer);
    };
  }, []);
  const a = attentionOf(Date.now());
  if (!a) return null;
  return (
    <Link
      to={a.sharingOnly ? "/settings#sharing" : "/settings"}
      className="trvl-attention"
      title={t(a.sharingOnly ? "share.chipTip" : "sync.chipTip")}
      data-testid="attention-chip"
    >
      <span aria-hidden>⚠</span> {t(a.key)}
    </Link>
  );
}

function VersionLabel() {
  const version = useAppVersion();
  if (!version) return null;
  return (
    <span className="trvl-version" data-testid="version-label">
      Ver.{version}
    </span>
  );
}

function CommunityLink() {
  const t = useT();
  const { pathname } = useLocation();
  if (!serviceConfigured()) return null;
  return (
    <ToolLink to="/newnotes" current={COMMUNITY_ROUTES.some((r) => isAtOrBelow(pathname, r))} title={t("clink.title")} testid="tool-community">
      {t("clink.label")}
    </ToolLink>
  );
}

/** The header with every part of the app in its place. */
export function AppHeader({ maxWidth, onOpenGuide }: { maxWidth: number; onOpenGuide: () => void }) {
  const updatePending = usePendingUpdate() !== null;
  return (
    <HeaderBar
      maxWidth={maxWidth}
      onOpenGuide={onOpenGuide}
      parts={{
        chips: (
          <>
            <AttentionChip />
            <UpdateChip />
          </>
        ),
        lead: <VersionLabel />,
        tail: (
          <>
            <HeaderClock />
            <CommunityLink />
          </>
        ),
        sub: (
          <>
            <StreamsButton />
            <NoticeBell recap={recapSource} />
          </>
        ),
        holdsOpen: () => attentionOf(Date.now()) !== null || updatePending,
      }}
    />
  );
}
