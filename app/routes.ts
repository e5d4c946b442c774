import type { ComponentType } from "react";

// One folder a route: app/<path>/page.tsx is the page of /<path>.
const pages = import.meta.glob<{ default: ComponentType }>("./**/page.tsx", { eager: true });

export interface RouteEntry {
  path: string;
  Page: ComponentType;
}

export function routePathOfFile(file: string): string {
  const inner = file.replace(/^\.\//, "").replace(/(^|\/)page\.tsx$/, "");
  return "/" + inner;
}

export const routes: RouteEntry[] = Object.entries(pages)
  .map(([file, mod]) => ({ path: routePathOfFile(file), Page: mod.default }))
  .sort((a, b) => a.path.localeCompare(b.path));
