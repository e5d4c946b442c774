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

// Both builds share one history; the `games` column decides which bullets each build shows. The list
// holds the releases this program has had, and only those.
export const HISTORY: NotesByLang = {
  ja: [
    {
      version: "6.2.0",
      date: "2026-10-28",
      headline: "Linux版の最初のビルド",
      bullets: [
        "TEKKEN 8 の対戦画面からキャラ名とプレイヤー名を読み取り、ラウンド勝敗マークから対戦の記録を残します",
        "STREET FIGHTER 6 の YOU 表示とリザルト画面を読み取ります",
        "キャラクターシート・対戦ログ・みんなの技ノート／対戦ノート／意識することのページ",
        "設定画面・アップデートの案内・署名を確かめる自動アップデート（アップデートサーバーの設定が必要です）",
        "クラウド保存とコミュニティ共有は、データサービスを設定したときに使えます",
      ],
      games: ["tekken8", "sf6", "all", "all", "all"],
    },
  ],
  en: [
    {
      version: "6.2.0",
      date: "2026-10-28",
      headline: "The first Linux build",
      bullets: [
        "Reads character and player names from the TEKKEN 8 VS screen and records each match from its round marks",
        "Reads the STREET FIGHTER 6 YOU marker and result screen",
        "Character sheets, the match log, and the community pages for move notes, matchup notes and key points",
        "The settings page, the update prompt and signed self-updates (an update server must be set)",
        "Cloud backup and community sharing work once the data service is set up",
      ],
      games: ["tekken8", "sf6", "all", "all", "all"],
    },
  ],
};

/** The release days, newest first, one per release. */
export const RELEASE_DAYS: string[] = HISTORY.ja.map((e) => e.date);
