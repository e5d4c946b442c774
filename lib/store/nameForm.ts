// The compare form of character names, for the scan's roster match and the character lookups of
// the stored records alike.

/** Upper case with everything but A–Z and 0–9 removed: the compare form of character names. */
export function normalForm(name: string | null | undefined): string {
  return typeof name === "string" ? name.toUpperCase().replace(/[^A-Z0-9]/g, "") : "";
}
