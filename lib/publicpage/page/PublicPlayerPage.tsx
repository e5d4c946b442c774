// The /u page: `/u/?id=<TEKKEN id>` shows a player's public page (one's own as a preview from the
// statistics of this device), `/u/` edits one's own. Everything another player wrote is shown as
// text; links leave only for http(s) addresses; ids travel encoded. The own page is in OwnPage.tsx,
// what both modes show in PageBody.tsx and its cards, the rules and formatting in pageRules.ts.
import { useEffect, useState } from "react";
import { Link, Navigate, useLocation } from "react-router";
import { isTekken8 } from "../../game/gameBuild";
import { formatTekkenId, normalizeTekkenId } from "../../imports/resultsImport";
import { fill } from "../../texts/texts";
import { useT } from "../../texts/useTexts";
import { fetchPublicPage, readDayNotes, readOwnPublicPage } from "../publicPages";
import { readPublicStats } from "../publicStats";
import { OwnPage } from "./OwnPage";
import { PageBody } from "./PageBody";
import { ownView, Shell, useOwnId } from "./PageShell";
import type { PageView } from "./pageRules";
import "./publicPage.css";

export { cleanDiscord, cleanXHandle, playMinutesText, signed } from "./pageRules";

// ---- the page ----

export function PublicPlayerPage() {
  const { search } = useLocation();
  const id = new URLSearchParams(search).get("id");
  if (!isTekken8()) return <Navigate to="/" replace />;
  return id !== null && id !== "" ? <ViewPage key={id} id={id} /> : <OwnPage />;
}

type ViewState = { kind: "loading" } | { kind: "page"; view: PageView; preview: boolean } | { kind: "notFound"; own: boolean } | { kind: "loadFail" };

function ViewPage({ id }: { id: string }) {
  const t = useT();
  const own = useOwnId();
  const [state, setState] = useState<ViewState>({ kind: "loading" });
  const ownMatch = own.id && normalizeTekkenId(id)?.toUpperCase() === own.id.toUpperCase();

  useEffect(() => {
    if (own.id === undefined) return;
    let live = true;
    setState({ kind: "loading" });
    if (ownMatch && own.uid) {
      void readOwnPublicPage().then((row) => {
        if (!live) return;
        if (row === undefined) return setState({ kind: "loadFail" });
        if (!row || !row.is_public) return setState({ kind: "notFound", own: true });
        setState({ kind: "page", preview: true, view: ownView(own.id!, row, own.uid!) });
      });
    } else {
      void fetchPublicPage(id).then((page) => {
        if (!live) return;
        if (page === null) return setState({ kind: "notFound", own: false });
        if (page === undefined) return setState({ kind: "loadFail" });
        setState({
          kind: "page",
          preview: false,
          view: { id: page.id, name: page.name, bio: page.bio, x: page.x_handle, discord: page.discord, notes: readDayNotes(page.day_notes), stats: readPublicStats(page.stats) },
        });
      });
    }
    return () => {
      live = false;
    };
  }, [id, own.id, own.uid, ownMatch]);

  if (state.kind === "loading") return <Shell title={t("mypage.titleOwn")} busy>{<p className="pp-muted">{t("mypage.loading")}</p>}</Shell>;
  if (state.kind === "notFound" || state.kind === "loadFail") {
    return (
      <Shell title={formatTekkenId(id)}>
        <p className="pp-notice" role="status" data-testid="pp-message">
          {t(state.kind === "notFound" ? "mypage.notFound" : "mypage.loadFail")}
        </p>
        {state.kind === "notFound" && state.own ? (
          <Link className="pp-link" to="/u/">
            {t("mypage.backToEdit")}
          </Link>
        ) : null}
      </Shell>
    );
  }
  const { view, preview } = state;
  return (
    <Shell title={fill(t("mypage.title"), { name: view.name || formatTekkenId(view.id) })}>
      {preview ? (
        <p className="pp-notice" role="status" data-testid="pp-preview">
          {t("mypage.previewPublic")}{" "}
          <Link className="pp-link" to="/u/">
            {t("mypage.backToEdit")}
          </Link>
        </p>
      ) : null}
      <PageBody view={view} own={preview} other={!preview} />
    </Shell>
  );
}
