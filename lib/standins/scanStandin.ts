// Stand-in for the scan-result handler: at start it pushes the stored scan settings to the
// native side; the listeners that turn scan events into records arrive with the match scanner.
import { useEffect } from "react";
import { isDesktopShell, setAutoScan, setOcrHotkey, setScanOnlineOnly, setScanWindow } from "../bridge/backendBridge";
import { readSettings } from "../store/localStore";

export function ScanListener() {
  useEffect(() => {
    if (!isDesktopShell()) return;
    const s = readSettings();
    const ignore = () => {};
    if (typeof s.ocrHotkey === "string" && s.ocrHotkey && s.ocrHotkey !== "Control+Shift+K") {
      void setOcrHotkey(s.ocrHotkey).catch(ignore);
    }
    void setAutoScan(s.autoScan === true, "restore").catch(ignore);
    if (s.scanOnlineOnly === false) void setScanOnlineOnly(false).catch(ignore);
    if (s.scanMode === "console" && typeof s.scanWindowTitle === "string" && s.scanWindowTitle) {
      void setScanWindow(s.scanWindowTitle).catch(ignore);
    }
  }, []);
  return null;
}
