// The scan lab of development runs: choose a window for the development scanner to match instead of
// the game, watch its status ticks and the `ocr-result` events. While it is open the scan-result
// handler leaves those events alone, so no sheet opens.
import { useCallback, useEffect, useState } from "react";
import { Link } from "react-router";
import { getScanlabState, isDesktopShell, listWindows, onOcrResult, setDebugWindow, type WindowEntry } from "../bridge/backendBridge";
import { errorText } from "../bridge/errorText";
import { useT } from "../texts/useTexts";
import { readScanlabState, STATUS_POLL_MS, tickStatus, withLogLine, type ScanlabTick } from "./scanLab";
import "../curation/curation.css";

export function ScanLab() {
  const t = useT();
  const shell = isDesktopShell();
  const [windows, setWindows] = useState<WindowEntry[] | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [tick, setTick] = useState<ScanlabTick | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [log, setLog] = useState<string[]>([]);

  const refresh = useCallback(() => {
    listWindows().then(setWindows, () => setWindows([]));
  }, []);

  useEffect(() => {
    if (!shell) return;
    let live = true;
    refresh();
    void getScanlabState().then(
      (text) => {
        const s = readScanlabState(text);
        if (live && s.selected) setSelected(s.selected);
      },
      () => {},
    );
    const off = onOcrResult((payload) => live && setLog((l) => withLogLine(l, payload, new Date())));
    return () => {
      live = false;
      void off.then((un) => un(), () => {});
    };
  }, [shell, refresh]);

  // The status box follows the development scanner while a window is chosen.
  useEffect(() => {
    if (!shell || selected === null) return;
    let live = true;
    setTick(null);
    const poll = () =>
      void getScanlabState().then(
        (text) => live && setTick(readScanlabState(text).tick),
        () => {},
      );
    const timer = setInterval(poll, STATUS_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [shell, selected]);

  const choose = (title: string | null) => {
    setDebugWindow(title).then(
      () => {
        setError(null);
        setSelected(title);
      },
      (e: unknown) => setError(errorText(e)),
    );
  };

  if (!shell) {
    return (
      <main className="trvl-curation" data-testid="scanlab">
        <h1 className="trvl-curation-title">{t("scanlab.title")}</h1>
        <p className="trvl-curation-explain" data-testid="scanlab-web-only">{t("scanlab.webOnly")}</p>
      </main>
    );
  }
  return (
    // Room below the log for the frame's floating dock.
    <main className="trvl-curation" data-testid="scanlab" style={{ paddingBottom: 96 }}>
      <Link className="trvl-curation-back" to="/">
        {t("scanlab.back")}
      </Link>
      <h1 className="trvl-curation-title">{t("scanlab.title")}</h1>
      <p className="trvl-curation-explain">{t("scanlab.explain")}</p>
      <div className="trvl-curation-bar">
        <button type="button" onClick={refresh} data-testid="scanlab-refresh">
          {t("scanlab.refresh")}
        </button>
        {selected !== null ? (
          <button type="button" onClick={() => choose(null)} data-testid="scanlab-clear">
            {t("scanlab.clear")}
          </button>
        ) : null}
      </div>
      {error ? (
        <p role="alert" data-testid="scanlab-error" style={{ border: "1px solid var(--accent-opp)", background: "var(--accent-opp-soft)", color: "var(--accent-opp-text)", borderRadius: "var(--radius-control)", padding: "6px 10px", margin: "0 0 10px" }}>
          {error}
        </p>
      ) : null}
      {windows !== null && windows.length === 0 ? (
        <p className="trvl-curation-status" data-testid="scanlab-no-windows">{t("scanlab.noWindows")}</p>
      ) : (
        <ul style={{ listStyle: "none", padding: 0, margin: "0 0 12px", display: "grid", gap: 4 }} data-testid="scanlab-windows">
          {(windows ?? []).map((w, i) => {
            const on = w.title === selected;
            return (
              <li key={`${i}:${w.title}`}>
                <button
                  type="button"
                  className={on ? "trvl-curation-current" : undefined}
                  aria-pressed={on}
                  onClick={() => choose(w.title)}
                  style={{ display: "flex", gap: 10, alignItems: "baseline", width: "100%", textAlign: "left", whiteSpace: "normal" }}
                  data-testid="scanlab-window"
                >
                  <span aria-hidden>{on ? "●" : "○"}</span>
                  <span style={{ flex: 1, minWidth: 0, overflowWrap: "anywhere" }}>{w.title}</span>
                  <span className="trvl-curation-counts">{w.app}</span>
                  <span className="trvl-curation-mono">{`${w.w}×${w.h}`}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {selected !== null ? (
        <pre role="status" data-testid="scanlab-status" style={{ font: "inherit", whiteSpace: "pre-wrap", border: "1px solid var(--border-control)", borderRadius: "var(--radius-control)", padding: "8px 10px", margin: "0 0 12px" }}>
          {tickStatus(tick, t)}
        </pre>
      ) : null}
      <div className="trvl-curation-mono" data-testid="scanlab-log" style={{ whiteSpace: "pre-wrap", overflowWrap: "anywhere" }}>
        {log.length === 0 ? <p className="trvl-curation-status">{t("scanlab.logEmpty")}</p> : log.map((l, i) => <div key={`${log.length - i}:${l}`}>{l}</div>)}
      </div>
    </main>
  );
}
