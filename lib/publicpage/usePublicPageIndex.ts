// The index of public pages for a page component: the list this device last received at once, then
// the web API's answer (shared by every caller through the index's own five-minute memory).
import { useEffect, useMemo, useState } from "react";
import { isTekken8 } from "../game/gameBuild";
import type { PublicPageIndexEntry } from "../webapi/webApi";
import { isWebApiConfigured } from "../webapi/webApi";
import { publicPageIndex, storedPublicPageIndex } from "./publicPages";

export function usePublicPageIndex(): ReadonlyArray<PublicPageIndexEntry> {
  const [pages, setPages] = useState(storedPublicPageIndex);
  useEffect(() => {
    if (!isWebApiConfigured()) return;
    let live = true;
    void publicPageIndex().then(
      (list) => live && setPages(list),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return pages;
}

/** Public pages are TEKKEN 8 player pages, read through the maker's web API. */
export function publicPagesExist(): boolean {
  return isTekken8() && isWebApiConfigured();
}

const PAGE_ID = /^[A-Za-z0-9]{12}$/;

/**
 * Whether an opponent id has a public page: only a 12-character online id can, and only when the
 * index lists it (ids compared without regard to case). Null when public pages do not exist here.
 */
export function usePublicPageCheck(): ((id: string) => boolean) | null {
  const exist = publicPagesExist();
  const pages = usePublicPageIndex();
  return useMemo(() => {
    if (!exist) return null;
    const ids = new Set(pages.map((p) => p.id.toLowerCase()));
    return (id: string) => PAGE_ID.test(id) && ids.has(id.toLowerCase());
  }, [exist, pages]);
}

export function publicPageHref(id: string): string {
  return "/u/?id=" + encodeURIComponent(id);
}
