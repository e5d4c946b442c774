// The header: back, brand, game badge, the page's centre element, the name and attention chips,
// then the tools. Every text from outside (names, feed titles) is rendered as text only.
import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { setGameMode } from "../bridge/backendBridge";
import { isOneApp } from "../bridge/sharedStore";
import { currentGameId } from "../game/gameBuild";
import { isStandalone, useNarrowLayout, useTouchLayout } from "../game/platformKind";
import { readFrozenList, readSettings, subscribeStore } from "../store/localStore";
import { useT } from "../texts/useTexts";
import { headerCentreSlot, headerToolsSlot, useHeaderSlot } from "./headerSlots";
import { isAtOrBelow } from "./headerRoutes";
import { goBack, useCanGoBack } from "./navHistory";
import { useEscape } from "./escapeStack";
import { useAnyPanelOpen } from "./usePanel";
import { usePopover } from "./usePopover";
import { Icon } from "./icons";

function useSettingsValue<T>(read: (s: Record<string, unknown>) => T): T {
  return useSyncExternalStore(subscribeStore, () => read(readSettings()), () => read({}));
}

function BackButton() {
  const t = useT();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const canBack = useCanGoBack();
  const disabled = !canBack && pathname === "/";
  return (
    <button
      type="button"
      className="trvl-headerbtn trvl-back"
      data-testid="header-back"
      title={t("tip.back")}
      aria-label={t("tip.back")}
      disabled={disabled}
      onClick={() => goBack(navigate, pathname)}
    >
      ←
    </button>
  );
}

function GameBadge({ place }: { place: "brand" | "sub" }) {
  const t = useT();
  const game = currentGameId();
  const [open, setOpen] = useState(false);
  useEscape(open, () => {
    setOpen(false);
    return true;
  });
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!(e.target instanceof Element) || !e.target.closest(".trvl-gamebadge")) setOpen(false);
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [open]);
  if (!isOneApp()) {
    if (game !== "sf6") return null;
    return (
      <span className="trvl-gamebadge trvl-gamebadge-fixed" data-testid={`game-badge-${place}`}>
        SF6
      </span>
    );
  }
  const choose = (mode: "tekken8" | "sf6") => {
    setOpen(false);
    if (mode !== game) void setGameMode(mode);
  };
  return (
    <span className="trvl-gamebadge" data-testid={`game-badge-${place}`}>
      <button type="button" className="trvl-gamebadge-btn" title={t("gameMode.switchTip")} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {game === "sf6" ? "SF6" : "TK8"} ▾
      </button>
      {open ? (
        <div role="menu" className="trvl-menu" data-testid="game-menu">
          {(
            [
              ["tekken8", "TEKKEN 8"],
              ["sf6", "STREET FIGHTER 6"],
            ] as const
          ).map(([mode, label]) => (
            <button key={mode} type="button" role="menuitemradio" aria-checked={mode === game} className="trvl-menu-item" onClick={() => choose(mode)}>
              <span className="trvl-menu-tick">{mode === game ? "✓" : ""}</span>
              {label}
            </button>
          ))}
        </div>
      ) : null}
    </span>
  );
}

function NameChip() {
  const t = useT();
  const name = useSettingsValue((s) => (typeof s.displayName === "string" ? s.displayName.trim() : ""));
  return (
    <Link to="/settings#display-name" className="trvl-namechip" title={t("dispname.change")} data-testid="name-chip">
      {name ? name : <span className="trvl-muted">{t("dispname.notSet")}</span>}
    </Link>
  );
}

/**
 * Where the sheet tool goes: the last matchup the sheet page recorded (one sheet by `id`, or the
 * pair's two sheet ids in `your` and `opp`) while its sheets still exist, else the character list.
 */
export function sheetLinkTarget(settings: Record<string, unknown>, sheets: readonly { id?: unknown }[]): string {
  const lm = settings.lastMatchup as { id?: unknown; your?: unknown; opp?: unknown; tab?: unknown } | undefined;
  if (lm && typeof lm === "object") {
    const has = (id: unknown): id is string => typeof id === "string" && id !== "" && sheets.some((s) => s?.id === id);
    if (has(lm.id)) return `/sheet?id=${encodeURIComponent(lm.id)}`;
    if (has(lm.your) && has(lm.opp)) {
      const q = new URLSearchParams({ your: lm.your, opp: lm.opp });
      if (typeof lm.tab === "string" && lm.tab) q.set("tab", lm.tab);
      return `/sheet?${q.toString()}`;
    }
  }
  return "/characters";
}

export function ToolLink({ to, current, title, children, testid }: { to: string | null; current: boolean; title: string; children: ReactNode; testid: string }) {
  const cls = current ? "trvl-headerbtn trvl-tool trvl-current" : "trvl-headerbtn trvl-tool";
  if (to === null) {
    return (
      <span className={cls} aria-current="page" title={title} data-testid={testid}>
        {children}
      </span>
    );
  }
  return (
    <Link to={to} className={cls} aria-current={current ? "page" : undefined} title={title} data-testid={testid}>
      {children}
    </Link>
  );
}

function SheetLink() {
  const t = useT();
  const { pathname } = useLocation();
  const current = isAtOrBelow(pathname, "/sheet") || isAtOrBelow(pathname, "/characters");
  const target = useSyncExternalStore(
    subscribeStore,
    () => sheetLinkTarget(readSettings(), readFrozenList<{ id?: unknown }>("toravel.sheets.v1").list),
    () => "/characters",
  );
  return (
    <ToolLink to={current ? null : target} current={current} title={t("tip.sheet")} testid="tool-sheet">
      ▦
    </ToolLink>
  );
}

function InstallRow() {
  const t = useT();
  const { open, setOpen, wrapProps, triggerProps } = usePopover();
  const address = (import.meta.env?.VITE_TORAVEL_WEB_APP_URL as string | undefined) ?? "";
  if (isStandalone()) return null;
  const chip = (text: string, label: string) => {
    const [before, after] = text.split("{btn}");
    return (
      <>
        {before}
        <span className="trvl-chip-inline">{label}</span>
        {after}
      </>
    );
  };
  return (
    <div className="trvl-install" {...wrapProps}>
      <span
        className="trvl-pill"
        tabIndex={0}
        role="button"
        {...triggerProps}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            setOpen(true);
          }
        }}
      >
        <Icon name="phone" size={13} /> {t("home.installLine")}
      </span>
      {open ? (
        <div className="trvl-panel trvl-install-panel">
          <div className="trvl-panel-head">{t("home.installPanel")}</div>
          <ol>
            <li>
              {t("home.installStep1")}
              {address ? <div className="trvl-selectable">{address}</div> : null}
            </li>
            <li>
              {t("home.installStep2")}
              <div>{t("home.installIos")}: {chip(t("home.installIosStep"), t("home.installShareBtn"))}</div>
              <div>{t("home.installAndroid")}: {chip(t("home.installAndroidStep"), t("home.installMenuBtn"))}</div>
              <div>{t("home.installAndroidShare")}</div>
            </li>
          </ol>
          <div className="trvl-muted">{t("home.installNote")}</div>
          <div className="trvl-muted">{t("home.installSync")}</div>
        </div>
      ) : null}
    </div>
  );
}

const PIN_KEY = "toravel.sheetHeaderPinned.v1";

function readPinned(): boolean {
  try {
    return localStorage.getItem(PIN_KEY) === "1";
  } catch {
    return false;
  }
}

/**
 * What the composition root puts into the header around its own tools: chips after the name chip,
 * an element before the fixed tools, tools after them, and an element in the second row.
 */
export interface HeaderParts {
  chips?: ReactNode;
  lead?: ReactNode;
  tail?: ReactNode;
  sub?: ReactNode;
  /** Asked on every render: while true the header on the sheet page does not fold away. */
  holdsOpen?: () => boolean;
}

export function HeaderBar({ maxWidth, onOpenGuide, parts = {} }: { maxWidth: number; onOpenGuide: () => void; parts?: HeaderParts }) {
  const t = useT();
  const { pathname } = useLocation();
  const narrow = useNarrowLayout();
  const touch = useTouchLayout();
  const tools = useHeaderSlot(headerToolsSlot);
  const centre = useHeaderSlot(headerCentreSlot);
  const panelOpen = useAnyPanelOpen();
  const home = pathname === "/";
  const onSheet = isAtOrBelow(pathname, "/sheet");
  // On the sheet page the header gets out of the way until pinned (not on narrow or touch layouts).
  const hidesOnSheet = onSheet && !narrow && !touch;
  const [pinned, setPinned] = useState(readPinned);
  const [reserve, setReserve] = useState(0);
  const [hover, setHover] = useState(false);
  const headerRef = useRef<HTMLElement>(null);
  const leaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const held = parts.holdsOpen?.() ?? false;
  const collapsed = hidesOnSheet && !pinned && !hover && !panelOpen && !held;
  useEffect(() => {
    if (!hidesOnSheet || !pinned) {
      setReserve(0);
      return;
    }
    setReserve((headerRef.current?.offsetHeight ?? 0) + 12);
  }, [hidesOnSheet, pinned]);
  useEffect(() => () => clearTimeout(leaveTimer.current), []);
  const pin = () => {
    setReserve((headerRef.current?.offsetHeight ?? 0) + 12);
    setTimeout(() => {
      setPinned(true);
      try {
        localStorage.setItem(PIN_KEY, "1");
      } catch {
        // the pin lasts until reload
      }
    }, 200);
  };
  const unpin = () => {
    setPinned(false);
    setReserve(0);
    try {
      localStorage.setItem(PIN_KEY, "0");
    } catch {
      // as above
    }
  };
  const header = (
    <header
      ref={headerRef}
      className={`trvl-header${home ? " trvl-header-split" : ""}${hidesOnSheet ? " trvl-header-floating" : ""}${collapsed ? " trvl-header-collapsed" : ""}`}
      data-testid="header"
      data-collapsed={collapsed ? "1" : undefined}
      onMouseEnter={() => {
        clearTimeout(leaveTimer.current);
        setHover(true);
      }}
      onMouseLeave={() => {
        clearTimeout(leaveTimer.current);
        leaveTimer.current = setTimeout(() => setHover(false), 700);
      }}
    >
      <div className="trvl-header-inner" style={{ maxWidth }}>
        <BackButton />
        <Link to="/" className="trvl-brand" data-testid="brand">
          <img src="/logo.svg" width={36} height={36} alt="" />
          <span className="trvl-brand-name">TORAVEL</span>
        </Link>
        {!narrow ? <GameBadge place="brand" /> : null}
        <button type="button" className="trvl-headerbtn" title={t("howto.guideTitle")} aria-label={t("howto.guideTitle")} data-testid="guide-button" onClick={onOpenGuide}>
          ?
        </button>
        {centre ? <div className="trvl-header-centre">{centre}</div> : null}
        {!onSheet && !narrow ? <NameChip /> : null}
        {parts.chips}
        <div className="trvl-header-tools">
          {tools}
          {parts.lead}
          <SheetLink />
          <ToolLink to="/log" current={pathname.startsWith("/log")} title={t("tip.matchLog")} testid="tool-log">
            ☰
          </ToolLink>
          <ToolLink to="/practice" current={isAtOrBelow(pathname, "/practice")} title={t("tip.practice")} testid="tool-practice">
            ✓
          </ToolLink>
          {parts.tail}
        </div>
        <div className="trvl-header-sub">
          {home ? <InstallRow /> : null}
          {narrow ? <GameBadge place="sub" /> : null}
          {parts.sub}
          <ToolLink to="/settings" current={isAtOrBelow(pathname, "/settings")} title={t("common.settings")} testid="tool-settings">
            ⚙ <span className="trvl-tool-label">{t("common.settings")}</span>
          </ToolLink>
          {hidesOnSheet ? (
            <button
              type="button"
              className="trvl-headerbtn"
              data-testid="header-pin"
              title={t(pinned ? "sheet.headerUnpin" : "sheet.headerPin")}
              onClick={pinned ? unpin : pin}
            >
              {pinned ? "⌃" : "⌄"}
            </button>
          ) : null}
        </div>
      </div>
    </header>
  );
  if (!hidesOnSheet) return header;
  return (
    <>
      <div className="trvl-header-reserve" style={{ height: reserve }} data-testid="header-reserve" />
      {header}
      {collapsed ? (
        <button type="button" className="trvl-header-tab" title={t("sheet.headerPin")} data-testid="header-pin-tab" onClick={pin}>
          ⌄
        </button>
      ) : null}
    </>
  );
}
