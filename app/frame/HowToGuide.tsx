// The how-to guide: four pictures for the current game, language and layout, stepped with the
// arrow buttons, the arrow keys, a swipe or a horizontal wheel.
import { useEffect, useRef, useState } from "react";
import { useLocation } from "react-router";
import { isDesktopShell } from "../../lib/bridge/backendBridge";
import { currentGameId } from "../../lib/game/gameBuild";
import { useNarrowLayout } from "../../lib/game/platformKind";
import { cloudSyncView } from "../../lib/cloud/syncView";
import { useLang, useT } from "../../lib/texts/useTexts";
import type { Lang } from "../../lib/texts/texts";
import { ModalOverlay, ModalPanel } from "../../lib/frame/modal";
import { noticeOnScreen } from "../../lib/frame/notices";
import { onboardingPending } from "./OnboardingDialog";
import { useModal } from "../../lib/frame/useModal";
import { secondaryButtonStyle } from "../../lib/frame/uiKit";

const PICTURES = ["guide-1", "guide-2", "loop", "guide-4"] as const;

export function guidePicturePath(index: number, game: "tekken8" | "sf6", narrow: boolean, lang: Lang): string {
  const folder = game === "sf6" ? "/howto/sf6/" : "/howto/";
  return `${folder}${PICTURES[index]}${narrow ? "-phone" : ""}-${lang}.webp`;
}

export function HowToGuide({ asNotice, onClose }: { asNotice: boolean; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const narrow = useNarrowLayout();
  const [index, setIndex] = useState(0);
  const panelRef = useRef<HTMLDivElement>(null);
  const swipe = useRef<{ x: number; y: number; swallowClick: boolean }>({ x: 0, y: 0, swallowClick: false });
  const lastWheel = useRef(0);
  const modal = useModal({
    onEscape: () => {
      onClose();
      return true;
    },
    // above the match editor it can be opened from; pickers and confirms stay above it
    priority: 600,
  });
  const go = (next: number) => {
    const clamped = Math.max(0, Math.min(PICTURES.length - 1, next));
    if (clamped === index) return;
    setIndex(clamped);
    panelRef.current?.scrollTo?.(0, 0);
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
      if (e.key === "ArrowLeft") {
        e.preventDefault();
        go(index - 1);
      } else if (e.key === "ArrowRight") {
        e.preventDefault();
        go(index + 1);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });
  const width = narrow ? 480 : 1560;
  const noticeAttr = asNotice ? { "data-trvl-notice": "guide" } : {};
  return (
    <ModalOverlay style={{ zIndex: 10040 }} onBackdrop={onClose} data-trvl-keymodal="howto" {...noticeAttr}>
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("howto.guideTitle")} style={{ width: "min(100%, 1000px)", maxHeight: "calc(100vh - 40px)", overflowY: "auto", padding: 16 }}>
        <div
          ref={panelRef}
          data-testid="howto-guide"
          onPointerDown={(e) => {
            swipe.current = { x: e.clientX, y: e.clientY, swallowClick: false };
          }}
          onPointerUp={(e) => {
            const dx = e.clientX - swipe.current.x;
            const dy = e.clientY - swipe.current.y;
            if (Math.abs(dx) > 50 && Math.abs(dx) > 1.5 * Math.abs(dy)) {
              swipe.current.swallowClick = true;
              go(index + (dx < 0 ? 1 : -1));
            }
          }}
          onClickCapture={(e) => {
            if (swipe.current.swallowClick) {
              swipe.current.swallowClick = false;
              e.stopPropagation();
              e.preventDefault();
            }
          }}
          onWheel={(e) => {
            if (Math.abs(e.deltaX) < 30 || Math.abs(e.deltaX) < 1.5 * Math.abs(e.deltaY)) return;
            const now = performance.now();
            if (now - lastWheel.current < 400) return;
            lastWheel.current = now;
            go(index + (e.deltaX > 0 ? 1 : -1));
          }}
        >
          <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center", marginBottom: 10 }}>
            <strong>{t("howto.guideTitle")}</strong>
            <button type="button" style={secondaryButtonStyle} title={t("howto.closeTip")} onClick={onClose} data-testid="howto-close">
              {t("howto.close")}
            </button>
          </div>
          <img
            src={guidePicturePath(index, currentGameId(), narrow, lang)}
            width={width}
            alt={`${t("howto.guideTitle")} ${index + 1}/${PICTURES.length}`}
            style={{ width: "100%", height: "auto", display: "block" }}
            data-testid="howto-picture"
            data-index={index}
          />
          <div style={{ display: "flex", justifyContent: "center", gap: 12, marginTop: 10 }}>
            <button type="button" style={secondaryButtonStyle} disabled={index === 0} title={t("howto.guidePrevTip")} onClick={() => go(index - 1)}>
              ‹ {t("howto.guidePrev")}
            </button>
            <span>
              {index + 1} / {PICTURES.length}
            </span>
            <button type="button" style={secondaryButtonStyle} disabled={index === PICTURES.length - 1} title={t("howto.guideNextTip")} onClick={() => go(index + 1)}>
              {t("howto.guideNext")} ›
            </button>
          </div>
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

const GUIDE_MARKER = "toravel.guideAuto";

function local(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function setLocal(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // the guide may open once more next time
  }
}

/** Decided once per page load: should the guide open by itself when its turn comes? */
export function guideAutoWanted(): boolean {
  const forced = local(GUIDE_MARKER + ".test") === "1";
  if (!forced && (!isDesktopShell() || (typeof navigator !== "undefined" && navigator.webdriver))) return false;
  const marker = local(GUIDE_MARKER);
  if (marker === "done") return false;
  if (marker === "pending") return true;
  if (local("toravel.lastSeenVersion") !== null) return false;
  setLocal(GUIDE_MARKER, "pending");
  return true;
}

let decided: boolean | null = null;

export function GuideAutoOpen({ onOpen }: { onOpen: () => void }) {
  const { pathname } = useLocation();
  const openRef = useRef(onOpen);
  openRef.current = onOpen;
  useEffect(() => {
    decided ??= guideAutoWanted();
    if (!decided || pathname !== "/") return;
    let clearPolls = 0;
    const timer = setInterval(() => {
      const sync = cloudSyncView();
      const free = sync.resolvedOnce && !sync.checking && !sync.choosing && !noticeOnScreen() && !onboardingPending();
      clearPolls = free ? clearPolls + 1 : 0;
      if (clearPolls >= 2) {
        clearInterval(timer);
        decided = false;
        setLocal(GUIDE_MARKER, "done");
        openRef.current();
      }
    }, 800);
    return () => clearInterval(timer);
  }, [pathname]);
  return null;
}
