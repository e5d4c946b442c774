// Outside addresses the pages link to. The maker's own addresses are build settings
// (VITE_TORAVEL_* variables at build time); an unset one leaves its link out.

const env = (import.meta.env ?? {}) as Record<string, string | undefined>;

const MAKER = {
  site: env.VITE_TORAVEL_SITE_URL ?? "",
  changelogJa: env.VITE_TORAVEL_CHANGELOG_URL_JA ?? "",
  changelogEn: env.VITE_TORAVEL_CHANGELOG_URL_EN ?? "",
  downloadJa: env.VITE_TORAVEL_DOWNLOAD_URL_JA ?? "",
  downloadEn: env.VITE_TORAVEL_DOWNLOAD_URL_EN ?? "",
  questionBoxJa: env.VITE_TORAVEL_QUESTION_BOX_URL_JA ?? "",
  questionBoxEn: env.VITE_TORAVEL_QUESTION_BOX_URL_EN ?? "",
  xDirectMessage: env.VITE_TORAVEL_X_DM_URL ?? "",
  contactEmail: env.VITE_TORAVEL_CONTACT_EMAIL ?? "",
  // The store's product page (the web introduction adds the store's language) and the version
  // the store offers at this release.
  storePage: env.VITE_TORAVEL_STORE_URL ?? "",
  storeVersion: env.VITE_TORAVEL_STORE_VERSION ?? "6.0.2",
} as const;

export type MakerAddress = keyof typeof MAKER;

export function makerAddress(name: MakerAddress): string {
  return MAKER[name];
}

/** The sites the data and the credits come from. */
export const CREDIT_SITES = {
  tekkenDocs: { label: "TekkenDocs", href: "https://tekkendocs.com/" },
  wavuWiki: { label: "Wavu Wiki", href: "https://wavu.wiki/t/Main_Page" },
  frameData: { label: "RBNorway", href: "https://rbnorway.org/" },
  // No address of our own choosing: shown once the build setting names one.
  strategy: { label: "Tekken8 攻略サイト", href: env.VITE_TORAVEL_STRATEGY_SITE_URL ?? "" },
  wavuWank: { label: "Wavu Wank", href: "https://wank.wavu.wiki/" },
  sf6MoveData: { label: "4rays/sf6-move-data", href: "https://github.com/4rays/sf6-move-data" },
} as const;

/**
 * The sites the character-overview review (a development page) links a character's sources to:
 * the wiki and the guide site at their public addresses unless the build names others; the
 * Japanese strategy guide's page and the player's blog article only when the build names them.
 */
export const REVIEW_SITES = {
  wavu: env.VITE_TORAVEL_REVIEW_WAVU_URL ?? "https://wavu.wiki",
  tekkenDocs: env.VITE_TORAVEL_REVIEW_TEKKENDOCS_URL ?? "https://tekkendocs.com",
  strategyGuide: env.VITE_TORAVEL_REVIEW_GUIDE_URL ?? "",
  blog: env.VITE_TORAVEL_REVIEW_BLOG_URL ?? "",
} as const;
