// A test-only application: the real frame with one extra page that exercises the UI kit,
// built per game for the browser tests and never shipped.
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppFrame } from "../../../app/frame/AppFrame";
import { ConfirmDialog } from "../../../lib/frame/ConfirmDialog";
import { useEditLock } from "../../../lib/frame/editLock";
import { useEscape } from "../../../lib/frame/escapeStack";
import { ModalOverlay, ModalPanel } from "../../../lib/frame/modal";
import { useScrollLock } from "../../../lib/frame/scrollLock";
import { showToast } from "../../../lib/frame/toast";
import * as bridge from "../../../lib/bridge/backendBridge";
import * as shared from "../../../lib/bridge/sharedStore";
import { routes } from "../../../app/routes";
import NotFoundPage from "../../../app/not-found";
import { currentLang, loadTexts } from "../../../lib/texts/texts";
import "../../../app/global.css";

(window as unknown as { __kit: unknown }).__kit = { bridge, shared, showToast };

function EscapeProbe({ name, priority }: { name: string; priority: number }) {
  useEscape(true, () => {
    (window as unknown as { __escLog: string[] }).__escLog.push(name);
    return name !== "declines";
  }, priority);
  return null;
}

function ScrollModal({ onClose }: { onClose: () => void }) {
  useScrollLock(true);
  return (
    <ModalOverlay onBackdrop={onClose} data-testid="kit-overlay">
      <ModalPanel style={{ padding: 20 }}>
        <div data-testid="kit-modal">modal</div>
        <div data-testid="kit-inner-scroll" style={{ height: 80, overflowY: "auto" }}>
          <div style={{ height: 600 }}>inner</div>
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

function KitPage() {
  const [confirm, setConfirm] = useState<string>("none");
  const [open, setOpen] = useState(false);
  const [modal, setModal] = useState(false);
  const [editing, setEditing] = useState(false);
  const [notice, setNotice] = useState(false);
  const [probes, setProbes] = useState(false);
  useEditLock(editing);
  (window as unknown as { __escLog: string[] }).__escLog ??= [];
  return (
    <main style={{ padding: 20 }}>
      <div style={{ height: 3000 }}>
        <button data-testid="kit-confirm" onClick={() => setOpen(true)}>confirm</button>
        <span data-testid="kit-confirm-result">{confirm}</span>
        <button data-testid="kit-modal-open" onClick={() => setModal(true)}>modal</button>
        <label>
          <input type="checkbox" data-testid="kit-edit" checked={editing} onChange={(e) => setEditing(e.target.checked)} /> editing
        </label>
        <button data-testid="kit-notice" onClick={() => setNotice((n) => !n)}>notice</button>
        <button data-testid="kit-probes" onClick={() => setProbes((p) => !p)}>probes</button>
        <textarea data-testid="kit-text" />
      </div>
      {notice ? <div data-trvl-notice="test">a notice</div> : null}
      {probes ? (
        <>
          <EscapeProbe name="low" priority={0} />
          <EscapeProbe name="high-old" priority={5} />
          <EscapeProbe name="declines" priority={5} />
        </>
      ) : null}
      {open ? (
        <ConfirmDialog
          title="Delete?"
          message={"line one\nline two"}
          confirmLabel="Delete"
          danger
          onConfirm={() => {
            setConfirm("confirmed");
            setOpen(false);
          }}
          onCancel={() => {
            setConfirm("cancelled");
            setOpen(false);
          }}
        />
      ) : null}
      {modal ? <ScrollModal onClose={() => setModal(false)} /> : null}
    </main>
  );
}

const all = [...routes, { path: "/kit", Page: KitPage }];
void loadTexts(currentLang()).then(() =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <BrowserRouter>
        <AppFrame routes={all} NotFound={NotFoundPage} />
      </BrowserRouter>
    </StrictMode>,
  ),
);
