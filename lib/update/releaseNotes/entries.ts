// The release notes that ship with the pages. Versions are this program's own, newest first;
// Korean pages read the English notes.

export interface ReleaseEntry {
  version: string;
  date: string;
  headline: string;
  bullets: string[];
}

export interface FeedEntry extends ReleaseEntry {
  /** One value per bullet: the game the bullet is about. */
  games: Array<"tekken8" | "sf6" | "all">;
}

export interface NotesByLang {
  ja: FeedEntry[];
  en: FeedEntry[];
}

// Both builds share one history; the `games` column decides which bullets each build shows.
export const HISTORY: NotesByLang = {
  ja: [
    {
      version: "0.1.0",
      date: "2026-12-15",
      headline: "Linux版の最初のビルド",
      bullets: [
        "TEKKEN 8 と STREET FIGHTER 6 のウィンドウを見つけて、対戦画面からキャラ名とプレイヤー名を読み取ります",
        "TEKKEN 8 のラウンド勝敗マークを読み、対戦の記録を残します",
        "STREET FIGHTER 6 の YOU 表示とリザルト画面を読み取ります",
        "設定画面・アップデートの案内・自動アップデート（署名の確認つき）を用意しました",
        "日本語と韓国語のフォントを同梱し、フォントの入っていないPCでも文字が読めます",
      ],
      games: ["tekken8", "tekken8", "sf6", "all", "all"],
    },
  ],
  en: [
    {
      version: "0.1.0",
      date: "2026-12-15",
      headline: "The first Linux build",
      bullets: [
        "Finds the TEKKEN 8 and STREET FIGHTER 6 windows and reads character and player names from the VS screen",
        "Reads TEKKEN 8 round marks and keeps a record of each match",
        "Reads the STREET FIGHTER 6 YOU marker and result screen",
        "Adds the settings page, the update prompt and signed self-updates",
        "Ships Japanese and Korean fonts, so text reads right on a PC without them",
      ],
      games: ["tekken8", "tekken8", "sf6", "all", "all"],
    },
  ],
};

/** The release days, newest first, one per release. */
export const RELEASE_DAYS: string[] = HISTORY.ja.map((e) => e.date);
