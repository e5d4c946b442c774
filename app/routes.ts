import { createElement, lazy, type ComponentType } from "react";
import devOnlyRoutes from "./devOnlyRoutes.json";

// One folder a route: app/<path>/page.tsx is the page of /<path>. Each page is its own chunk,
// so a load parses the frame and the one page it shows, not every page of the app.
const pages = import.meta.glob<{ default: ComponentType }>("./**/page.tsx");
// Development pages: a release build has no such route and answers them with the not-found page.
const devOnly = new Set<string>(import.meta.env.DEV ? [] : devOnlyRoutes);

export interface RouteEntry {
  path: string;
  Page: ComponentType;
}

export function routePathOfFile(file: string): string {
  const inner = file.replace(/^\.\//, "").replace(/(^|\/)page\.tsx$/, "");
  return "/" + inner;
}

type PageModule = { default: ComponentType };
const loads = new Map<string, () => Promise<PageModule>>();

/**
 * A route's page: rendered straight away once its chunk is in (the first page is fetched before
 * the first render), through `lazy` while a later navigation waits for it.
 */
function routePage(path: string, load: () => Promise<PageModule>): ComponentType {
  let loaded: PageModule | null = null;
  let started: Promise<PageModule> | null = null;
  const once = () =>
    (started ??= load().then((m) => {
      loaded = m;
      return m;
    }));
  loads.set(path, once);
  const Lazy = lazy(once);
  return function RoutePage() {
    return createElement(loaded ? loaded.default : Lazy);
  };
}

export const routes: RouteEntry[] = Object.entries(pages)
  .filter(([file]) => !devOnly.has(routePathOfFile(file)))
  .map(([file, load]) => {
    const path = routePathOfFile(file);
    return { path, Page: routePage(path, load) };
  })
  .sort((a, b) => a.path.localeCompare(b.path));

/** Fetches the page of a path (a trailing slash ignored); settles at once for a path without a page. */
export function preloadRoute(pathname: string): Promise<unknown> {
  const path = pathname.length > 1 ? pathname.replace(/\/+$/, "") : pathname;
  return loads.get(path)?.().catch(() => null) ?? Promise.resolve();
}
