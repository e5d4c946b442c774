// The share target: a link shared from another app arrives in the address; the user picks the
// character it is for and saves it as a clip.
import { useMemo, useState } from "react";
import { Link } from "react-router";
import { charactersOfGame, characterDisplay, localGame } from "../../characters/localCharacters";
import { sortByRoster } from "../../characters/rosters";
import { Icon } from "../../frame/icons";
import { showToast } from "../../frame/toast";
import { listSheets } from "../../store/sheets";
import { fill } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { findClipUrl, parseClipUrl, type ClipLink } from "../clipLinks";
import { newClipId, NOTE_MAX, startLabel, upsertClip, useClips } from "../clips";
import { ClipThumb } from "./ClipThumb";
import "./clips.css";

export const CLIP_SHARE_KEY = "toravel.clipShare.v1";
const SHARE_FIELDS = ["url", "text", "title"];

function decoded(s: string): string {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
}

/** The link a share carries: the named fields first; the raw address when it alone keeps the start time. */
export function sharedLink(search: string, hash: string): ClipLink | null {
  const q = new URLSearchParams(search.replace(/^\?/, ""));
  const h = new URLSearchParams(hash.replace(/^#/, ""));
  const fields = [q, h].flatMap((p) => SHARE_FIELDS.map((f) => p.get(f) ?? "")).filter((s) => s !== "");
  const fromFields = findClipUrl(fields.join(" "));
  const fromRaw = findClipUrl([decoded(hash.replace(/^#/, "")), decoded(search.replace(/^\?/, ""))].join(" "));
  if (fromFields && fromRaw && fromFields.key === fromRaw.key && fromRaw.startSec && !fromFields.startSec) return fromRaw;
  return fromFields ?? fromRaw;
}

function session(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

/** Reads the share once on arrival: stores what it found, else takes what was stored before. */
function arrival(): { link: ClipLink | null; shared: boolean } {
  const { search, hash, pathname } = window.location;
  const shared = search.replace(/^\?/, "") !== "" || hash.replace(/^#/, "") !== "";
  let link = shared ? sharedLink(search, hash) : null;
  if (link) {
    try {
      session()?.setItem(CLIP_SHARE_KEY, link.url);
    } catch {
      // without session storage the link lives until this page is left
    }
  } else {
    const kept = session()?.getItem(CLIP_SHARE_KEY);
    link = kept ? parseClipUrl(kept) : null;
  }
  if (shared) window.history.replaceState(window.history.state, "", pathname);
  return { link, shared };
}

export function AddClipPage() {
  const t = useT();
  const lang = useLang();
  const clips = useClips();
  const [{ link, shared }] = useState(arrival);
  const [chosen, setChosen] = useState<string | null>(null);
  const [note, setNote] = useState("");
  const [done, setDone] = useState<string | null>(null);
  const game = localGame();
  const chars = useMemo(() => sortByRoster(charactersOfGame(game.id), (c) => String(c.nameEn ?? "")), [game.id]);
  const dup = !!link && !!chosen && clips.some((c) => c.charId === chosen && c.url === link.url);
  const forget = () => session()?.removeItem(CLIP_SHARE_KEY);

  const save = () => {
    if (!link || !chosen || dup) return;
    const trimmed = note.trim().slice(0, NOTE_MAX);
    upsertClip({ id: newClipId(), gameId: game.id, charId: chosen, platform: link.platform, sourceKey: link.key, url: link.url, ...(trimmed ? { note: trimmed } : {}), createdAt: new Date().toISOString() });
    const name = characterDisplay(chosen, lang);
    showToast(fill(t("addclip.done"), { name }));
    forget();
    const sheet = listSheets().find((s) => s.characterId === chosen);
    if (sheet) window.location.replace(`/sheet?id=${encodeURIComponent(sheet.id)}#clips`);
    else setDone(name);
  };

  return (
    <main className="trvl-page clp-addpage" data-testid="addclip-page">
      <h1>
        <Icon name="clip" size={18} /> {t("addclip.title")}
      </h1>
      {done !== null ? (
        <div className="clp-actions" data-testid="addclip-done">
          <p className="clp-muted">{fill(t("addclip.done"), { name: done })}</p>
          <Link to="/characters" className="clp-btn">{t("addclip.openSheet")}</Link>
        </div>
      ) : !link ? (
        <p className="clp-muted" data-testid="addclip-none">{t(shared ? "clip.badUrl" : "addclip.empty")}</p>
      ) : (
        <>
          <div className="clp-preview" data-testid="addclip-preview">
            <ClipThumb platform={link.platform} sourceKey={link.key} width={112} />
            <span className="clp-body">
              <span className="clp-url" style={{ fontSize: 12.5 }}>{link.url}</span>
              {startLabel(link.url) ? <span className="clp-meta">{startLabel(link.url)}〜</span> : null}
            </span>
          </div>
          <p className="clp-title">{t("addclip.pickChar")}</p>
          {chars.length ? (
            <div className="clp-chars" role="group" aria-label={t("addclip.pickChar")}>
              {chars.map((c) => (
                <button key={c.id} type="button" className="clp-btn clp-charbtn" aria-pressed={chosen === c.id} title={String(c.name ?? c.nameEn ?? "")} onClick={() => setChosen(c.id)}>
                  {characterDisplay(c.id, lang)}
                </button>
              ))}
            </div>
          ) : (
            <p className="clp-muted" data-testid="addclip-nochar">{t("addclip.noChar")}</p>
          )}
          <input className="clp-input" value={note} maxLength={NOTE_MAX} placeholder={t("clip.notePh")} aria-label={t("clip.notePh")} onChange={(e) => setNote(e.target.value)} data-testid="addclip-note" />
          {dup ? <p className="clp-error" role="alert" data-testid="addclip-already">{t("addclip.already")}</p> : null}
          <div className="clp-actions">
            <button type="button" className="clp-btn primary" disabled={!chosen || dup} onClick={save} data-testid="addclip-save">{t("clip.save")}</button>
            <button
              type="button"
              className="clp-btn"
              onClick={() => {
                forget();
                window.history.back();
              }}
            >
              {t("clip.cancel")}
            </button>
          </div>
        </>
      )}
    </main>
  );
}
