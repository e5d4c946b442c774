// The post view: the post embedded by the microblog's widget script. That script is outside code
// running in our origin, so it is loaded only in a browser, never inside the desktop shell (where
// posts open in the clip side window instead), and only when its address is set.
import { useEffect, useRef, useState } from "react";
import { isDesktopShell, openUrl } from "../../bridge/backendBridge";
import { ModalOverlay, ModalPanel } from "../../frame/modal";
import { useModal } from "../../frame/useModal";
import { useT } from "../../texts/useTexts";
import { widgetScriptUrl } from "../clipMeta";
import { LinkifiedText } from "../LinkifiedText";
import { closePostView, usePostOnShow, type OpenableClip } from "./openClip";

interface WidgetApi {
  widgets: { createTweet(id: string, el: HTMLElement, options: Record<string, unknown>): Promise<HTMLElement | undefined> };
}
const widgetApi = (): WidgetApi | null => {
  const w = (window as { twttr?: WidgetApi }).twttr;
  return w && typeof w.widgets?.createTweet === "function" ? w : null;
};

export const WIDGET_WAIT_MS = 15_000;
let loading: Promise<boolean> | null = null;

/** Loads the widget script once per page; true when its embed interface is there. */
export function loadPostWidget(): Promise<boolean> {
  if (isDesktopShell()) return Promise.resolve(false);
  const src = widgetScriptUrl();
  if (!src) return Promise.resolve(false);
  if (widgetApi()) return Promise.resolve(true);
  loading ??= new Promise<boolean>((resolve) => {
    const s = document.createElement("script");
    const timer = window.setTimeout(() => resolve(false), WIDGET_WAIT_MS);
    const done = (ok: boolean) => {
      window.clearTimeout(timer);
      resolve(ok);
    };
    s.async = true;
    s.src = src;
    s.onload = () => done(!!widgetApi());
    s.onerror = () => done(false);
    document.head.appendChild(s);
  });
  return loading;
}

/** The post number: the first "/status/" followed by 5 to 25 digits. */
export function postNumberOf(url: string): string | null {
  const m = /\/status\/(\d{5,25})(?!\d)/.exec(url);
  return m ? m[1] : null;
}

function PostView({ clip }: { clip: OpenableClip }) {
  const t = useT();
  const area = useRef<HTMLDivElement | null>(null);
  const [state, setState] = useState<"loading" | "shown" | "failed">("loading");
  const panel = useModal({ onEscape: () => (closePostView(), true), priority: 10 });
  useEffect(() => {
    const id = postNumberOf(clip.url);
    const el = area.current;
    if (!id || !el) {
      setState("failed");
      return;
    }
    let live = true;
    void loadPostWidget().then(async (ready) => {
      if (!live) return;
      const api = ready ? widgetApi() : null;
      if (!api) return setState("failed");
      el.replaceChildren();
      try {
        const made = await api.widgets.createTweet(id, el, { theme: "dark", dnt: true, align: "center" });
        if (live) setState(made ? "shown" : "failed");
      } catch {
        if (live) setState("failed");
      }
    });
    return () => {
      live = false;
      el.replaceChildren();
    };
  }, [clip.url]);
  const note = clip.note?.trim();
  return (
    <ModalOverlay onBackdrop={closePostView} style={{ zIndex: 9995 }} data-testid="xpost-view">
      <ModalPanel ref={panel} role="dialog" aria-modal aria-label={t("clip.xPost")} style={{ width: "min(560px, 100%)", maxHeight: "min(86vh, 680px)", display: "flex", flexDirection: "column", gap: 10, padding: 16 }}>
        <div className="clp-xhead">
          <strong>{t("clip.xPost")}</strong>
          <span className="clp-grow" />
          <button type="button" className="clp-btn" onClick={() => void openUrl(clip.url)} data-testid="xpost-open">{t("clip.openX")}</button>
          <button type="button" className="clp-btn" aria-label={t("clipx.close")} title={t("clipx.closeEsc")} onClick={closePostView} data-testid="xpost-close">×</button>
        </div>
        {note ? (
          <p className="clp-xnote">
            <LinkifiedText text={note} />
          </p>
        ) : null}
        <div className="clp-xarea" style={{ overflow: "auto" }}>
          <div ref={area} hidden={state !== "shown"} data-testid="xpost-area" />
          {state === "failed" ? <p className="clp-muted" data-testid="xpost-failed">{t("clipx.cantShow")}</p> : null}
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

/** Mount once on a page that opens clips: shows the post view while a post is open. */
export function XPostHost() {
  const clip = usePostOnShow();
  return clip ? <PostView key={clip.url} clip={clip} /> : null;
}
