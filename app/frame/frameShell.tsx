// The frame as it first appears, as static markup for the exported documents (scripts/build-pages.mjs
// renders it at build time): the header of a route exactly as the mounted frame draws it on a fresh
// load, so the document paints the frame while the scripts are still on their way, and the mount,
// which replaces it, lands on the same boxes. Only the build loads this module.
import { renderToStaticMarkup } from "react-dom/server";
import { StaticRouter } from "react-router";
import { headerWidthFor } from "../../lib/frame/headerRoutes";
import { loadTexts, type Lang } from "../../lib/texts/texts";
import { setStaticRenderLang } from "../../lib/texts/useTexts";
import { AppHeader } from "./headerParts";

export type ShellHost = "web" | "app";

/**
 * The header of `path` in `lang` as a fresh load mounts it, or "" for a path without one. `host`
 * "app" is the desktop window, whose header has the game switch. What a fresh load cannot know
 * (the player's name) is left out; what only decorates live controls (titles, labels for screen
 * readers, test ids, addresses) is dropped, and nothing in it takes focus: the shell is a picture.
 */
export async function headerShell(path: string, lang: Lang, host: ShellHost): Promise<string> {
  const width = headerWidthFor(path);
  if (width === null) return "";
  await loadTexts(lang);
  setStaticRenderLang(lang);
  const g = globalThis as { window?: unknown };
  const hadWindow = "window" in g;
  // The one-app flag is what the desktop shell sets on its window before any script of the page.
  if (host === "app" && !hadWindow) g.window = { __TORAVEL_ONE_APP__: true };
  let html: string;
  try {
    html = renderToStaticMarkup(
      <StaticRouter location={path}>
        <AppHeader maxWidth={width} onOpenGuide={() => {}} />
      </StaticRouter>,
    );
  } finally {
    if (host === "app" && !hadWindow) delete g.window;
  }
  return pictureOf(html);
}

/** Markup of live controls made a still picture of them: same elements and classes, nothing to reach. */
export function pictureOf(html: string): string {
  return (
    html
      // React hoists a preload of the logo; the document's own head has it.
      .replace(/<link [^>]*>/g, "")
      .replace(/<a class="trvl-namechip"[^>]*>.*?<\/a>/g, "")
      .replace(/ (?:data-testid|data-discover|title|aria-[a-z]+|href|tabindex|role)="[^"]*"/g, "")
      .replace(/<button /g, '<button tabindex="-1" ')
  );
}
