// Match Scan settings: where the user plays (Steam or a console window shown on screen), the
// window picker with its preview, the online-only switch (TEKKEN 8) or auto-scan (SF6), the hot key.
import { useEffect, useRef, useState } from "react";
import {
  isDesktopShell,
  listWindows,
  onScanStatus,
  previewScanWindow,
  setAutoScan,
  setScanOnlineOnly,
  setScanWindow,
  type ScanPreview,
  type WindowEntry,
} from "../bridge/backendBridge";
import { Button, ChoiceButton, TextInput } from "../frame/formKit";
import { FONT } from "../frame/uiKit";
import { isTekken8 } from "../game/gameBuild";
import { patchSettings, readSettings } from "../store/localStore";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { characterLabel } from "../characters/rosters";
import { HotkeySection } from "./HotkeySection";
import { Card, CardTitle, Note, OnOff, Row, SubHeading, SwitchRow } from "./kit";
import { useSettings } from "../store/hooks";
import { ALIAS_MAX, deriveAlias, normaliseAlias } from "./scanWindow";

const ignore = () => {};

function titleOf(s: Record<string, unknown>): string | null {
  return typeof s.scanWindowTitle === "string" && s.scanWindowTitle ? s.scanWindowTitle : null;
}

function WindowPicker({ chosen, onPick, onList }: { chosen: string | null; onPick: (w: WindowEntry) => void; onList: (list: WindowEntry[]) => void }) {
  const t = useT();
  const [list, setList] = useState<WindowEntry[] | null>(null);
  const refresh = () => {
    listWindows().then(
      (l) => {
        setList(l);
        onList(l);
      },
      () => setList([]),
    );
  };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the list is read once when the picker opens
  useEffect(refresh, []);
  return (
    <div data-testid="window-picker" style={{ border: "1px solid var(--border-control)", borderRadius: 10, padding: 12, margin: "8px 0" }}>
      <Note>{t("scanTarget.pickerNote")}</Note>
      <Row>
        <Button small onClick={refresh} data-testid="picker-refresh">
          {t("scanTarget.refresh")}
        </Button>
        <span data-testid="picker-count">{"（" + (list?.length ?? 0) + "）"}</span>
      </Row>
      <div style={{ display: "grid", gap: 4, maxHeight: 260, overflowY: "auto" }}>
        {list && list.length === 0 ? <span>—</span> : null}
        {(list ?? []).map((w, i) => {
          const current = chosen !== null && w.title === chosen;
          return (
            <button
              key={i + w.title}
              type="button"
              data-testid="picker-row"
              aria-current={current ? "true" : undefined}
              onClick={() => onPick(w)}
              style={{
                display: "flex",
                justifyContent: "space-between",
                gap: 12,
                textAlign: "left",
                padding: "8px 10px",
                borderRadius: 8,
                border: current ? "1px solid var(--accent-your)" : "1px solid var(--border-neutral)",
                background: current ? "var(--accent-your-soft)" : "var(--surface-deep)",
                color: "var(--text-primary)",
                cursor: "pointer",
                fontSize: FONT.body,
              }}
            >
              <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{w.title}</span>
              <span style={{ color: "var(--text-tertiary)", flex: "none" }}>{w.app}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

type PreviewState = { kind: "none" } | { kind: "running" } | { kind: "ok"; shot: ScanPreview } | { kind: "fail" };

function ConsoleTarget() {
  const t = useT();
  const settings = useSettings();
  const title = titleOf(settings);
  const [picking, setPicking] = useState(false);
  const [present, setPresent] = useState<boolean | null>(null);
  const [preview, setPreview] = useState<PreviewState>({ kind: "none" });
  const storedAlias = typeof settings.scanWindowAlias === "string" ? settings.scanWindowAlias : "";
  const [alias, setAlias] = useState(storedAlias);
  const aliasFocused = useRef(false);
  useEffect(() => {
    if (!aliasFocused.current) setAlias(storedAlias);
  }, [storedAlias]);

  const checkPresence = () => {
    const want = titleOf(readSettings());
    if (!want) return;
    listWindows().then((l) => setPresent(l.some((w) => w.title === want)), ignore);
  };
  useEffect(() => {
    if (!title) return;
    checkPresence();
    let un: (() => void) | null = null;
    let alive = true;
    void onScanStatus((p) => setPresent(p === true)).then((u) => {
      if (alive) un = u;
      else u();
    });
    return () => {
      alive = false;
      un?.();
    };
  }, [title]);

  const pick = (w: WindowEntry) => {
    const derived = deriveAlias(w.title, w.app);
    setPresent(true);
    setPicking(false);
    setPreview({ kind: "none" });
    setAlias(derived);
    patchSettings({ scanWindowTitle: w.title, scanWindowAlias: derived });
    void setScanWindow(w.title).catch(ignore);
  };

  const leaveAlias = () => {
    aliasFocused.current = false;
    const v = normaliseAlias(alias);
    setAlias(v ?? "");
    patchSettings({ scanWindowAlias: v ?? undefined });
  };

  const runPreview = () => {
    if (!title) return;
    setPreview({ kind: "running" });
    previewScanWindow(title).then(
      (shot) => setPreview({ kind: "ok", shot }),
      () => {
        setPreview({ kind: "fail" });
        checkPresence();
      },
    );
  };

  return (
    <div data-testid="console-target">
      <Note>{t("scanTarget.obsHint")}</Note>
      <Row>
        <span style={{ fontWeight: 600 }}>{t("scanTarget.selected")}:</span>
        <span
          data-testid="scan-target-title"
          title={title ?? undefined}
          style={{ flex: "0 1 auto", minWidth: 0, maxWidth: 420, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}
        >
          {title ?? "—"}
        </span>
        <Button small onClick={() => setPicking((p) => !p)} data-testid="picker-open">
          {t(title ? "scanTarget.repick" : "scanTarget.pick")}
        </Button>
      </Row>
      {title && present === false ? (
        <Note warn testid="scan-target-absent">
          {"⚠ " + t("scanTarget.notFound")}
        </Note>
      ) : null}
      {picking ? <WindowPicker chosen={title} onPick={pick} onList={(l) => title && setPresent(l.some((w) => w.title === title))} /> : null}
      {title ? (
        <>
          <Row>
            <label htmlFor="scan-alias" style={{ fontWeight: 600 }} data-testid="scan-alias-label">
              {t("scanTarget.alias")}:
            </label>
            <TextInput
              id="scan-alias"
              data-testid="scan-alias"
              value={alias}
              maxLength={ALIAS_MAX}
              onFocus={() => (aliasFocused.current = true)}
              onChange={(e) => setAlias(e.target.value)}
              onBlur={leaveAlias}
              onKeyDown={(e) => {
                if (e.key === "Enter") (e.target as HTMLInputElement).blur();
              }}
              style={{ width: 200 }}
            />
            <Button small onClick={runPreview} disabled={preview.kind === "running"} data-testid="scan-preview">
              {preview.kind === "running" ? "…" : t("scanTarget.preview")}
            </Button>
          </Row>
          <Note>{t("scanTarget.mainMenuNote")}</Note>
          <PreviewResult state={preview} />
        </>
      ) : null}
    </div>
  );
}

function PreviewResult({ state }: { state: PreviewState }) {
  const t = useT();
  const lang = useLang();
  if (state.kind === "fail") {
    return (
      <Note warn testid="preview-result">
        {t("scanTarget.previewFail")}
      </Note>
    );
  }
  if (state.kind !== "ok") return null;
  const { shot } = state;
  const both = !!shot.left && !!shot.right;
  return (
    <div data-testid="preview-result" style={{ margin: "8px 0" }}>
      {typeof shot.png === "string" && /^data:image\/(png|jpeg);base64,/.test(shot.png) ? (
        // at most 480 px wide, never drawn larger than the picture itself
        <img
          src={shot.png}
          alt=""
          data-testid="preview-image"
          style={{ maxWidth: "min(100%, 480px)", height: "auto", borderRadius: 8, border: "1px solid var(--border-neutral)", display: "block" }}
        />
      ) : null}
      {both ? (
        <Note testid="preview-vs">{fill(t("scanTarget.previewVs"), { l: characterLabel(shot.left ?? "", lang), r: characterLabel(shot.right ?? "", lang) })}</Note>
      ) : (
        <>
          <Note testid="preview-ok">{t("scanTarget.previewOk")}</Note>
          <Note>{t("scanTarget.previewOkSub")}</Note>
        </>
      )}
      {typeof shot.h === "number" && shot.h < 720 ? (
        <Note warn testid="preview-small">
          {fill(t("scanTarget.previewSmall"), { h: shot.h })}
        </Note>
      ) : null}
    </div>
  );
}

function PlayEnvironment() {
  const t = useT();
  const shell = isDesktopShell();
  const settings = useSettings();
  const mode = settings.scanMode === "console" ? "console" : "steam";
  const choose = (next: "steam" | "console") => {
    patchSettings({ scanMode: next });
    const title = titleOf(readSettings());
    void setScanWindow(next === "console" && title ? title : null).catch(ignore);
  };
  return (
    <div>
      <SubHeading>{t("scanTarget.subtitle")}</SubHeading>
      <Row>
        <ChoiceButton selected={mode === "steam"} disabled={!shell} onClick={() => choose("steam")} data-testid="scanmode-steam">
          {t("scanTarget.steam")}
        </ChoiceButton>
        <ChoiceButton selected={mode === "console"} disabled={!shell} onClick={() => choose("console")} data-testid="scanmode-console">
          {t("scanTarget.console")}
        </ChoiceButton>
      </Row>
      {shell && mode === "console" ? <ConsoleTarget /> : null}
    </div>
  );
}

export function ScanSection() {
  const t = useT();
  const shell = isDesktopShell();
  const settings = useSettings();
  const tk8 = isTekken8();
  return (
    <Card testid="scan-section">
      <CardTitle>{t("scanTarget.title")}</CardTitle>
      {!shell ? (
        <Note warn testid="scan-web-only">
          {t("scan.webOnly")}
        </Note>
      ) : null}
      {tk8 ? <PlayEnvironment /> : null}
      {tk8 ? (
        <>
          <SubHeading>{t("vs.autoScan")}</SubHeading>
          <SwitchRow label={t("settings.scanOnlineOnly")}>
            <OnOff
              label={t("settings.scanOnlineOnly")}
              testid="online-only"
              value={settings.scanOnlineOnly !== false}
              disabled={!shell}
              onChange={(v) => {
                patchSettings({ scanOnlineOnly: v });
                if (shell) void setScanOnlineOnly(v).catch(ignore);
              }}
            />
          </SwitchRow>
          <Note>{t("settings.scanOnlineOnlyDesc")}</Note>
        </>
      ) : (
        <>
          <SwitchRow label={t("vs.autoScan")} heading>
            <OnOff
              label={t("vs.autoScan")}
              testid="auto-scan"
              value={settings.autoScan === true}
              disabled={!shell}
              onChange={(v) => {
                patchSettings({ autoScan: v });
                void setAutoScan(v, "settings-sf6").catch(ignore);
              }}
            />
          </SwitchRow>
          <Note>{t("sf6scan.autoDesc")}</Note>
        </>
      )}
      <HotkeySection />
    </Card>
  );
}
