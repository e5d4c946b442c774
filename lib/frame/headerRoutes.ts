// The routes that carry the header (the path itself or below it) and the header's width on each.
const HEADER_ROUTES: [string, number][] = [
  ["/sheet", 1360],
  ...[
    "/characters", "/log", "/practice", "/playtime", "/recap", "/settings", "/newnotes", "/matchupnotes",
    "/keypoints", "/practicemenu", "/combos", "/clips", "/events", "/streams", "/addclip", "/u", "/search",
  ].map((p): [string, number] => [p, 1080]),
];

export const COMMUNITY_ROUTES = ["/newnotes", "/matchupnotes", "/keypoints", "/practicemenu", "/combos", "/clips"];

export function isAtOrBelow(pathname: string, route: string): boolean {
  return pathname === route || pathname.startsWith(route + "/");
}

/** The header's maximum width on this path, or null when the path has no header. */
export function headerWidthFor(pathname: string): number | null {
  if (pathname === "/" || pathname === "") return 1080;
  for (const [route, width] of HEADER_ROUTES) if (isAtOrBelow(pathname, route)) return width;
  return null;
}
