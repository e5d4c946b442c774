// A test-only application: the real frame, with the account section and deletion link on the
// settings route (as the settings page mounts them) and a notes page for the sign-in gate.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AccountDeletionLink } from "../../../../lib/account/AccountDeletionLink";
import { AccountSection } from "../../../../lib/account/AccountSection";
import { getSyncState } from "../../../../lib/cloud/cloudSync";
import { AppFrame } from "../../../../app/frame/AppFrame";
import * as store from "../../../../lib/store/localStore";
import { K } from "../../../../lib/store/keys";
import { configureTelemetryEndpointsForTests } from "../../../../lib/telemetry/endpoints";
import { openFeedbackDialog } from "../../../../lib/telemetry/feedback";
import { routes } from "../../../../app/routes";
import NotFoundPage from "../../../../app/not-found";
import "../../../../app/global.css";
// This machine has no CJK system fonts; the pinned web fonts make the screenshots readable.
import "@fontsource-variable/noto-sans-jp";
import "@fontsource-variable/noto-sans-kr";
import { currentLang, loadTexts } from "../../../../lib/texts/texts";

const fonts = document.createElement("style");
fonts.textContent = `html, body, button, input, textarea { font-family: system-ui, "Noto Sans JP Variable", "Noto Sans KR Variable", sans-serif; }`;
document.head.appendChild(fonts);

// The tests point the maker's endpoints at a loopback server before the frame mounts.
const endpoints = localStorage.getItem("acct.endpoints");
if (endpoints) configureTelemetryEndpointsForTests(JSON.parse(endpoints));

(window as unknown as { __acct: unknown }).__acct = {
  syncState: () => getSyncState(),
  addSheet(id: string) {
    const sheets = store.readList<{ id: string }>(K.sheets);
    store.writeJson(K.sheets, [...sheets, { id, gameId: "tekken8", characterId: "char-" + id, createdAt: new Date().toISOString(), updatedAt: new Date().toISOString(), touched: true, cards: [], notes: [] }]);
  },
  sheetIds: () => store.readList<{ id: string }>(K.sheets).map((s) => s.id).sort(),
};

function AccountPage() {
  return (
    <main style={{ maxWidth: 720, margin: "24px auto", padding: "0 20px" }}>
      <h2 style={{ fontSize: 18 }}>Account</h2>
      <AccountSection />
      <AccountDeletionLink />
      <button type="button" data-testid="open-feedback" style={{ marginTop: 24 }} onClick={() => openFeedbackDialog()}>
        feedback
      </button>
    </main>
  );
}

function NotesPage() {
  return (
    <main style={{ maxWidth: 720, margin: "24px auto", padding: "0 20px", display: "flex", flexDirection: "column", gap: 12 }}>
      <textarea data-testid="note-field" rows={3} />
      <div data-trvl-viewok="">
        <input data-testid="search-field" type="search" />
      </div>
    </main>
  );
}

const kitRoutes = [...routes.filter((r) => r.path !== "/settings"), { path: "/settings", Page: AccountPage }, { path: "/notes-kit", Page: NotesPage }];

const root = document.getElementById("root");
if (root) {
  void loadTexts(currentLang()).then(() =>
    createRoot(root).render(
      <StrictMode>
        <BrowserRouter>
          <AppFrame routes={kitRoutes} NotFound={NotFoundPage} />
        </BrowserRouter>
      </StrictMode>,
    ),
  );
}
