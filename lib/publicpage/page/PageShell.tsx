// What both modes of the /u page stand on: the page's frame, one's own registered id, the index of
// public pages, and one's own page as a view.
import { useEffect, useState, type ReactNode } from "react";
import { useSignInState } from "../../account/signInState";
import { fetchRegisteredTekkenId, registeredName, registeredTekkenId } from "../../imports/resultsImport";
import { WavuCredit } from "../../log/WavuCredit";
import type { PublicPageIndexEntry } from "../../webapi/webApi";
import { buildOwnStats, publicPageIndex, storedPublicPageIndex, type OwnPageRow } from "../publicPages";
import type { PageView } from "./pageRules";

export function useOwnId(): { uid: string | null; id: string | null | undefined } {
  const sign = useSignInState();
  const uid = sign.realAccount ? sign.userId : null;
  const [id, setId] = useState<string | null | undefined>(() => (uid ? registeredTekkenId(uid) : undefined));
  useEffect(() => {
    if (sign.state === "unknown") return;
    if (!uid) return setId(null);
    const have = registeredTekkenId(uid);
    if (have !== undefined) return setId(have);
    let live = true;
    void fetchRegisteredTekkenId().then((v) => live && setId(v ?? null));
    return () => {
      live = false;
    };
  }, [uid, sign.state]);
  return { uid, id: sign.state === "unknown" ? undefined : uid ? id : null };
}

export function useIndex(): PublicPageIndexEntry[] {
  const [list, setList] = useState(storedPublicPageIndex);
  useEffect(() => {
    let live = true;
    void publicPageIndex().then((l) => live && setList(l));
    return () => {
      live = false;
    };
  }, []);
  return list;
}

export function ownView(id: string, row: OwnPageRow, uid: string): PageView {
  return { id, name: row.name || registeredName(uid, id) || null, bio: row.bio, x: row.x_handle, discord: row.discord, notes: row.day_notes, stats: buildOwnStats() };
}

export function Shell({ title, children, busy = false }: { title: string; children: ReactNode; busy?: boolean }) {
  return (
    <main className="pp-page" data-testid="public-page" aria-busy={busy}>
      <header className="pp-head">
        <h1 data-testid="pp-title">{title}</h1>
      </header>
      {children}
      <WavuCredit />
    </main>
  );
}
