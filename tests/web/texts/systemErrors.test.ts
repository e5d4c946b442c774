// The system's own error messages as a page shows them: the reader's language where the table has a
// text for the message's code, the Japanese message itself on the Japanese page, and any other
// text (a data service's) as it came.
import { describe, expect, it } from "vitest";
import { NO_CLOUD_DATA } from "../../../lib/cloud/backupRows";
import { MSG } from "../../../lib/cloud/cloudSync";
import { TEXT_TABLE } from "../../../lib/texts/langTables";
import { errorKey, errorLine, shownError, SYSTEM_ERRORS, type ErrorCode } from "../../../lib/texts/systemErrors";

const SHOWN: Record<ErrorCode, { en: string; ko: string; ja: string }> = {
  restoreFailed: { ja: "復元できませんでした", en: "Couldn't restore", ko: "복원하지 못했습니다" },
  noCloudData: { ja: "クラウドに保存データがありません", en: "There is no data saved in the cloud", ko: "클라우드에 저장된 데이터가 없습니다" },
  previousNotDone: {
    ja: "前のアカウントのデータの取り込みが終わっていません。先ほどのアカウントでログインし直してください",
    en: "The previous account's data has not been brought in yet. Sign in again with that account",
    ko: "이전 계정의 데이터를 아직 다 가져오지 못했습니다. 방금 전의 계정으로 다시 로그인해 주세요",
  },
  switchMergeIncomplete: {
    ja: "アカウント切替のデータの取り込みが完了していません。アプリを再起動すると再試行します",
    en: "The data of the account switch has not been fully brought in. It is tried again when the app restarts",
    ko: "계정 전환 데이터를 다 가져오지 못했습니다. 앱을 다시 시작하면 다시 시도합니다",
  },
  parkFailed: {
    ja: "別のアカウントのデータをこの端末に保存できませんでした（空き容量を確認してください）",
    en: "Couldn't keep the other account's data on this device (check the free space)",
    ko: "다른 계정의 데이터를 이 기기에 저장하지 못했습니다 (남은 용량을 확인해 주세요)",
  },
  pendingFailed: {
    ja: "アカウント切替の準備を保存できませんでした（空き容量を確認してください）",
    en: "Couldn't save the preparation of the account switch (check the free space)",
    ko: "계정 전환 준비를 저장하지 못했습니다 (남은 용량을 확인해 주세요)",
  },
  switchFailed: { ja: "アカウントの切り替えに失敗しました", en: "Switching accounts failed", ko: "계정 전환에 실패했습니다" },
};

describe("a system error message on a page", () => {
  it.each(Object.entries(SHOWN) as [ErrorCode, (typeof SHOWN)[ErrorCode]][])("%s", (code, texts) => {
    const message = SYSTEM_ERRORS[code];
    expect(shownError(message)).toEqual({ code, message });
    for (const lang of ["en", "ko", "ja"] as const) expect(errorLine(message, lang), lang).toBe(texts[lang]);
    // The Japanese page shows exactly the message the system writes.
    expect(texts.ja).toBe(message);
    expect(TEXT_TABLE[errorKey(code)]?.ja).toBe(message);
  });

  it("has a text in every language for every code", () => {
    expect(Object.keys(SHOWN).sort()).toEqual(Object.keys(SYSTEM_ERRORS).sort());
  });

  it("knows the messages the cloud backup and the sync stop with", () => {
    for (const message of [NO_CLOUD_DATA, ...Object.values(MSG)]) expect(shownError(message).code, message).not.toBeNull();
  });

  it.each([
    ["a data service's text", "network down"],
    ["a text close to a known one", "クラウドに保存データがありません!"],
    ["no text", ""],
  ])("shows %s as it came, in every language", (_name, message) => {
    expect(shownError(message)).toEqual({ code: null, message });
    for (const lang of ["en", "ko", "ja"] as const) expect(errorLine(message, lang)).toBe(message);
  });
});
