// Rules of the Match Scan window picker that do not need a page: the alias a picked window gets.

export const ALIAS_MAX = 20;

/** "OBS" for anything from OBS; else the application name (or the title) cut to 12 characters. */
export function deriveAlias(title: string, app: string): string {
  // the two joined by a space: "obs" across the seam of two words is no OBS
  if (/obs/i.test(app + " " + title)) return "OBS";
  const base = [...(app || title).trim()].slice(0, 12).join("");
  return base || "OBS";
}

/** The alias as stored when the field is left: trimmed, at most 20 characters, null when blank. */
export function normaliseAlias(text: string): string | null {
  const v = [...text.trim()].slice(0, ALIAS_MAX).join("").trim();
  return v ? v : null;
}

export const DISPLAY_NAME_MAX = 24;

/** The display name as saved: trimmed and cut to 24 characters. */
export function normaliseDisplayName(text: string): string {
  return [...text.trim()].slice(0, DISPLAY_NAME_MAX).join("").trim();
}
