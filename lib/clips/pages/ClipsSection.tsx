// The clips section of a character sheet: header, add form, the user's clips and the adopted
// copies, each in a grid of cards that reorder by dragging.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { isAndroid, isStandalone, useNarrowLayout, useTouchLayout } from "../../game/platformKind";
import { Icon } from "../../frame/icons";
import { useT } from "../../texts/useTexts";
import { findClipUrl, type ClipLink } from "../clipLinks";
import { clipsForChar, isAdoptedCopy, NOTE_MAX, type Clip } from "../clips";
import { ClipCard } from "./ClipCard";
import "./clips.css";

export const CLIP_OPEN_KEY = "toravel.clipOpen.v1";

export interface NewClip {
  platform: ClipLink["platform"];
  sourceKey: string;
  url: string;
  note?: string;
}

export interface ClipsSectionProps {
  clips: readonly Clip[];
  charId: string;
  charSlug: string;
  accent: string;
  onAdd: (c: NewClip) => void;
  onOpen?: (c: Clip) => void;
  onReorder: (dragged: string, target: string | null, after: boolean) => void;
  onUnadopt: (srcId: string) => void;
  onOpenCommunity?: () => void;
  communityCount: number;
  alwaysOpen?: boolean;
}

function readOpen(): boolean {
  try {
    return localStorage.getItem(CLIP_OPEN_KEY) === "1";
  } catch {
    return false;
  }
}

/** What a save of the add form does: the link to add, or the error to show. */
export function addFormResult(urlText: string, noteText: string): { add: NewClip } | { error: "clip.badUrl" } {
  const link = findClipUrl(urlText);
  if (!link) return { error: "clip.badUrl" };
  const note = noteText.trim().slice(0, NOTE_MAX);
  return { add: { platform: link.platform, sourceKey: link.key, url: link.url, ...(note ? { note } : {}) } };
}

export function ClipsSection(p: ClipsSectionProps) {
  const t = useT();
  const narrow = useNarrowLayout();
  const touch = useTouchLayout();
  const [openState, setOpenState] = useState(() => p.alwaysOpen || readOpen());
  const open = p.alwaysOpen || openState;
  const [formOpen, setFormOpen] = useState(false);
  const [url, setUrl] = useState("");
  const [note, setNote] = useState("");
  const [error, setError] = useState(false);
  const [hover, setHover] = useState(false);
  const [dragged, setDragged] = useState<string | null>(null);
  const [mark, setMark] = useState<{ id: string; side: "left" | "right" } | null>(null);
  const rootRef = useRef<HTMLDivElement | null>(null);
  const urlRef = useRef<HTMLInputElement | null>(null);

  const setOpen = (v: boolean) => {
    setOpenState(v);
    try {
      localStorage.setItem(CLIP_OPEN_KEY, v ? "1" : "0");
    } catch {
      // a full or blocked storage only forgets the open state
    }
  };

  // "#clips" at start: open and scroll to the section's top once it is on the page.
  useEffect(() => {
    if (window.location.hash !== "#clips") return;
    if (!p.alwaysOpen) setOpen(true);
    let frames = 0;
    let raf = 0;
    const tryScroll = () => {
      const el = document.getElementById("clips");
      if (el) el.scrollIntoView({ block: "start" });
      else if (++frames < 60) raf = requestAnimationFrame(tryScroll);
    };
    raf = requestAnimationFrame(tryScroll);
    return () => cancelAnimationFrame(raf);
  }, []); // eslint-disable-line react-hooks/exhaustive-deps -- one scroll to the section at mount

  useEffect(() => {
    if (formOpen) urlRef.current?.focus();
  }, [formOpen]);

  const { list, own, adopted } = useMemo(() => {
    const mine = clipsForChar(p.clips, p.charId);
    return { list: mine, own: mine.filter((c) => !isAdoptedCopy(c)), adopted: mine.filter((c) => isAdoptedCopy(c)) };
  }, [p.clips, p.charId]);

  // The cards' handlers stay the same functions across renders (the section renders on every
  // pointer entering or leaving it), so a card draws again only when its own clip or mark changes.
  const latest = useRef({ dragged, onReorder: p.onReorder });
  latest.current = { dragged, onReorder: p.onReorder };
  const endDrag = useCallback(() => {
    setDragged(null);
    setMark(null);
  }, []);
  const overCard = useCallback((id: string, side: "left" | "right") => setMark((m) => (m && m.id === id && m.side === side ? m : { id, side })), []);
  const dropCard = useCallback((id: string, side: "left" | "right") => {
    const { dragged: d, onReorder } = latest.current;
    if (d && d !== id) onReorder(d, id, side === "right");
    endDrag();
  }, [endDrag]);
  const hasClips = list.length > 0;
  const quiet = !touch && hasClips && !hover && !formOpen;
  const showAndroid = isAndroid() && !isStandalone();

  const closeForm = () => {
    setFormOpen(false);
    setError(false);
    setUrl("");
    setNote("");
  };
  const save = () => {
    const r = addFormResult(url, note);
    if ("error" in r) {
      setError(true);
      return;
    }
    p.onAdd(r.add);
    closeForm();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "Enter" || e.nativeEvent.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    save();
  };

  const grid = (clips: Clip[], testid: string) => (
    <div className="clp-grid" data-testid={testid}>
      {clips.map((c) => (
        <ClipCard
          key={c.id}
          clip={c}
          onOpen={p.onOpen}
          onUnadopt={p.onUnadopt}
          dragMark={mark && mark.id === c.id && dragged && dragged !== c.id ? mark.side : null}
          onDragStart={setDragged}
          onDragOverCard={overCard}
          onDropCard={dropCard}
          onDragEnd={endDrag}
        />
      ))}
    </div>
  );

  return (
    <div ref={rootRef} className="clp-section" style={{ ["--clp-accent" as string]: p.accent }} onPointerEnter={() => setHover(true)} onPointerLeave={() => setHover(false)} data-testid="clips-section">
      <div className="clp-head">
        {p.alwaysOpen ? (
          <h2 className="sp-section-title clp-htitle">
            <span className="clp-accent"><Icon name="clip" /></span> {t("clip.title")}
          </h2>
        ) : (
          <button type="button" className="clp-htitle clp-toggle" aria-expanded={open} onClick={() => setOpen(!open)} data-testid="clips-toggle">
            <span className="clp-accent"><Icon name="clip" /></span> {t("clip.title")} <span aria-hidden>{open ? "▾" : "▸"}</span>
          </button>
        )}
        {open ? (
          <>
            {p.onOpenCommunity ? (
              <button type="button" className="clp-btn clp-community" style={{ opacity: hover ? 1 : 0.65 }} title={t("clip.communityOpen")} aria-label={t("clip.communityOpen")} onClick={p.onOpenCommunity} data-testid="clips-community">
                <Icon name="people" size={13} />
                {p.communityCount > 0 ? <span>{p.communityCount}</span> : null}
              </button>
            ) : null}
            <button type="button" className={quiet ? "clp-btn clp-add clp-quiet" : "clp-btn clp-add"} title={t("clip.add")} aria-expanded={formOpen} onClick={() => (formOpen ? closeForm() : setFormOpen(true))} data-testid="clips-add">
              {t("clip.addShort")}
            </button>
            {narrow ? null : <span className={quiet ? "clp-sub clp-quiet" : "clp-sub"}>{t("clip.sub")}</span>}
          </>
        ) : null}
      </div>
      {open ? (
        <>
          {formOpen ? (
            <div
              className="clp-form"
              data-testid="clips-form"
              onBlur={(e) => {
                if (e.currentTarget.contains(e.relatedTarget as Node | null)) return;
                if (!url.trim() && !note.trim()) closeForm();
              }}
            >
              <input
                ref={urlRef}
                className={error ? "clp-input bad" : "clp-input"}
                value={url}
                placeholder={t("clip.urlPh")}
                aria-label={t("clip.urlPh")}
                aria-invalid={error}
                onChange={(e) => {
                  setUrl(e.target.value);
                  setError(false);
                }}
                onKeyDown={onKey}
                data-testid="clips-url"
              />
              <input className="clp-input" value={note} maxLength={NOTE_MAX} placeholder={t("clip.notePh")} aria-label={t("clip.notePh")} onChange={(e) => setNote(e.target.value)} onKeyDown={onKey} data-testid="clips-note" />
              {error ? <p className="clp-error" role="alert" data-testid="clips-error">{t("clip.badUrl")}</p> : null}
              <div className="clp-actions">
                <button type="button" className="clp-btn primary" onClick={save} data-testid="clips-save">{t("clip.save")}</button>
                <button type="button" className="clp-btn" onClick={closeForm}>{t("clip.cancel")}</button>
              </div>
              {showAndroid && hasClips ? <p className="clp-muted">{t("clip.shareAndroid")}</p> : null}
            </div>
          ) : null}
          {hasClips ? (
            <>
              {own.length ? grid(own, "clips-own") : null}
              {own.length && adopted.length ? <hr className="clp-divider" /> : null}
              {adopted.length ? grid(adopted, "clips-adopted") : null}
            </>
          ) : (
            <div className="clp-empty" data-testid="clips-empty">
              <p className="clp-muted">{t("clip.empty")}</p>
              {showAndroid ? <p className="clp-muted">{t("clip.shareAndroid")}</p> : null}
            </div>
          )}
        </>
      ) : null}
    </div>
  );
}
