// The settings page: three tabs, the fragment targets, the restored notice, and Escape twice
// to leave for the home page.
import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { useEscape } from "../frame/escapeStack";
import { FONT } from "../frame/uiKit";
import { RESTORED_NOTICE_FLAG } from "../store/snapshot";
import { STATUS_CLEAR_MS } from "./backupFile";
import { useT } from "../texts/useTexts";
import { AccountTab } from "./AccountTab";
import { GeneralTab } from "./GeneralTab";
import { hotkeyCapture } from "./HotkeySection";
import { InfoTab } from "./InfoTab";

export type SettingsTab = "general" | "account" | "info";
export const FRAGMENT_SCROLL_DELAY_MS = 120;
export const ESC_HINT_MS = 2000;

/** The tab and the scroll target a location fragment asks for. */
export function fragmentTarget(hash: string): { tab: SettingsTab | null; scrollTo: string | null; block: ScrollLogicalPosition } {
  switch (hash) {
    case "#display-name":
      return { tab: "account", scrollTo: "display-name", block: "start" };
    case "#tekken-id":
      return { tab: "account", scrollTo: "tekken-id", block: "start" };
    case "#account":
      return { tab: "account", scrollTo: null, block: "start" };
    case "#sharing":
      return { tab: "account", scrollTo: "sharing", block: "center" };
    case "#import-bbc":
      return { tab: null, scrollTo: "import-bbc", block: "start" };
    default:
      return { tab: null, scrollTo: null, block: "start" };
  }
}

function takeRestoredNotice(): boolean {
  try {
    if (sessionStorage.getItem(RESTORED_NOTICE_FLAG) === null) return false;
    sessionStorage.removeItem(RESTORED_NOTICE_FLAG);
    return true;
  } catch {
    return false;
  }
}

const TABS: Array<{ id: SettingsTab; key: string }> = [
  { id: "general", key: "settings.tabGeneral" },
  { id: "account", key: "settings.tabAccount" },
  { id: "info", key: "settings.tabInfo" },
];

export function SettingsPage() {
  const t = useT();
  const navigate = useNavigate();
  const opening = useRef<ReturnType<typeof fragmentTarget> | null>(null);
  opening.current ??= fragmentTarget(typeof location === "undefined" ? "" : location.hash);
  const [tab, setTab] = useState<SettingsTab>(opening.current.tab ?? "general");
  const [restoredUntil] = useState(() => (takeRestoredNotice() ? Date.now() + STATUS_CLEAR_MS : 0));
  const [escHint, setEscHint] = useState(false);
  const escAt = useRef(-Infinity);
  const tabRefs = useRef<Array<HTMLButtonElement | null>>([]);

  // Every visit of a fragment (the header's name chip among them, also while this page shows):
  // its tab opens, the page scrolls to its part and focus goes to that part's first field.
  const here = useLocation();
  const firstVisit = useRef(true);
  useEffect(() => {
    const want = firstVisit.current ? opening.current! : fragmentTarget(here.hash);
    firstVisit.current = false;
    if (want.tab) setTab(want.tab);
    const target = want.scrollTo;
    if (!target) return;
    const timer = setTimeout(() => {
      const el = document.getElementById(target);
      if (!el) return;
      el.scrollIntoView({ behavior: "smooth", block: want.block });
      const field = el.querySelector<HTMLElement>("input:not([disabled]), textarea:not([disabled]), button:not([disabled])");
      field?.focus({ preventScroll: true });
    }, FRAGMENT_SCROLL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [here.key]); // eslint-disable-line react-hooks/exhaustive-deps -- once per arrival at an address

  useEffect(() => {
    if (!escHint) return;
    const timer = setTimeout(() => setEscHint(false), ESC_HINT_MS);
    return () => clearTimeout(timer);
  }, [escHint]);

  useEscape(true, () => {
    if (hotkeyCapture.active) return false;
    const now = performance.now();
    if (now - escAt.current <= ESC_HINT_MS) {
      escAt.current = -Infinity;
      setEscHint(false);
      navigate("/");
      return true;
    }
    escAt.current = now;
    setEscHint(true);
    return true;
  });

  const onTabKey = (e: React.KeyboardEvent, index: number) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const next = (index + (e.key === "ArrowRight" ? 1 : TABS.length - 1)) % TABS.length;
    setTab(TABS[next].id);
    tabRefs.current[next]?.focus();
  };

  return (
    <main className="trvl-page" data-testid="settings-page">
      <h1 style={{ fontSize: FONT.h24, margin: "8px 0 16px" }}>{t("settings.title")}</h1>
      <div role="tablist" aria-label={t("settings.title")} style={{ display: "flex", gap: 6, flexWrap: "wrap", marginBottom: 20, borderBottom: "1px solid var(--border-neutral)" }}>
        {TABS.map((x, i) => {
          const selected = tab === x.id;
          return (
            <button
              key={x.id}
              ref={(el) => {
                tabRefs.current[i] = el;
              }}
              type="button"
              role="tab"
              id={`settings-tab-${x.id}`}
              aria-selected={selected}
              aria-controls="settings-tabpanel"
              tabIndex={selected ? 0 : -1}
              data-testid={`settings-tab-${x.id}`}
              onClick={() => setTab(x.id)}
              onKeyDown={(e) => onTabKey(e, i)}
              style={{
                padding: "10px 16px",
                marginBottom: -1,
                border: "none",
                borderBottom: `2px solid ${selected ? "var(--accent-your)" : "transparent"}`,
                background: "transparent",
                color: selected ? "var(--text-primary)" : "var(--text-tertiary)",
                fontWeight: selected ? 700 : 500,
                fontSize: FONT.lead,
                cursor: "pointer",
              }}
            >
              {t(x.key)}
            </button>
          );
        })}
      </div>
      <div role="tabpanel" id="settings-tabpanel" aria-labelledby={`settings-tab-${tab}`}>
        {tab === "general" ? <GeneralTab /> : null}
        {tab === "account" ? <AccountTab restoredUntil={restoredUntil} /> : null}
        {tab === "info" ? <InfoTab /> : null}
      </div>
      {escHint ? (
        <div
          role="status"
          data-testid="esc-hint"
          style={{
            position: "fixed",
            bottom: 24,
            left: "50%",
            transform: "translateX(-50%)",
            background: "var(--surface-panel)",
            border: "1px solid var(--border-emphasis)",
            borderRadius: 999,
            padding: "8px 16px",
            zIndex: 9990,
            whiteSpace: "nowrap",
          }}
        >
          {t("settings.escHint")}
        </div>
      ) : null}
    </main>
  );
}
