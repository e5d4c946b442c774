// Sections whose content other parts of the program fill: each renders its anchor (or nothing)
// until its module lands, so the page's layout and fragments stay right.

/** The community sharing status: shown only when there is a trouble to report. */
export function SharingStatus() {
  return null;
}
