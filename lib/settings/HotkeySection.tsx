// The manual-scan hot key: shows the accelerator, captures a new one, and stores it only after
// the native side accepted it.
import { useEffect, useRef, useState } from "react";
import { getHotkeyRegistered, isDesktopShell, setOcrHotkey } from "../bridge/backendBridge";
import { Button, KeyCap } from "../frame/formKit";
import { showToast } from "../frame/toast";
import { FONT } from "../frame/uiKit";
import { patchSettings } from "../store/localStore";
import { fill } from "../texts/texts";
import { useT } from "../texts/useTexts";
import { acceleratorOf, DEFAULT_HOTKEY, displayAccelerator, storedHotkey } from "./hotkey";
import { Note, Row, SubHeading } from "./kit";
import { useSettings } from "../store/hooks";

/** True while the capture box has the focus; the page's Escape rule stands aside then. */
export const hotkeyCapture = { active: false };

export function HotkeySection() {
  const t = useT();
  const shell = isDesktopShell();
  const settings = useSettings();
  const accel = storedHotkey(settings.ocrHotkey);
  const [capturing, setCapturing] = useState(false);
  const [needMod, setNeedMod] = useState(false);
  const [conflict, setConflict] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  const changeRef = useRef<HTMLSpanElement>(null);
  const focusChange = () => changeRef.current?.querySelector("button")?.focus();

  useEffect(() => {
    let alive = true;
    void getHotkeyRegistered().then(
      (ok) => alive && setConflict(!ok),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (capturing) boxRef.current?.focus();
    hotkeyCapture.active = capturing;
    return () => {
      hotkeyCapture.active = false;
    };
  }, [capturing]);

  const end = () => {
    setCapturing(false);
    setNeedMod(false);
  };

  const save = async (next: string) => {
    const shown = displayAccelerator(next);
    try {
      await setOcrHotkey(next);
    } catch (err) {
      showToast(t("settings.hotkeyFailed") + String(err));
      return;
    }
    patchSettings({ ocrHotkey: next });
    setConflict(false);
    showToast(fill(t(shell ? "settings.hotkeySaved" : "settings.hotkeySavedWeb"), { key: shown }));
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    e.preventDefault();
    e.stopPropagation();
    if (e.key === "Escape") {
      end();
      setTimeout(focusChange, 0);
      return;
    }
    if (["Control", "Shift", "Alt", "Meta", "OS"].includes(e.key)) return; // wait for the key itself
    const next = acceleratorOf(e);
    if (!next) {
      setNeedMod(true);
      return;
    }
    end();
    setTimeout(focusChange, 0);
    void save(next);
  };

  return (
    <div data-testid="hotkey-section">
      <SubHeading>{t("settings.hotkey")}</SubHeading>
      <Row>
        {capturing ? (
          <div
            ref={boxRef}
            tabIndex={0}
            role="textbox"
            aria-label={t("settings.hotkeyPress")}
            data-testid="hotkey-capture"
            onKeyDown={onKeyDown}
            onBlur={end}
            style={{
              padding: "6px 14px",
              borderRadius: 8,
              border: "1px solid var(--accent-your)",
              background: "var(--accent-your-soft)",
              fontSize: FONT.body,
              outline: "none",
            }}
          >
            {t("settings.hotkeyPress")}
          </div>
        ) : (
          <span data-testid="hotkey-current">
            <KeyCap>{displayAccelerator(accel)}</KeyCap>
          </span>
        )}
        <span ref={changeRef}>
          <Button small disabled={!shell || capturing} onClick={() => setCapturing(true)} data-testid="hotkey-change">
            {t("settings.hotkeyChange")}
          </Button>
        </span>
        {shell && accel !== DEFAULT_HOTKEY ? (
          <Button small onClick={() => void save(DEFAULT_HOTKEY)} data-testid="hotkey-reset">
            {t("settings.hotkeyReset")}
          </Button>
        ) : null}
      </Row>
      {needMod ? (
        <Note warn testid="hotkey-needmod">
          {t("settings.hotkeyNeedMod")}
        </Note>
      ) : null}
      <Note>{t("settings.hotkeyDesc")}</Note>
      {conflict ? (
        <Note warn testid="hotkey-conflict">
          {t("settings.hotkeyConflict")}
        </Note>
      ) : null}
    </div>
  );
}
