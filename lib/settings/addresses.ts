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
