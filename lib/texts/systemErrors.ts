// The system's own error messages that reach a page, each under a code. The message is the text the
// system writes (Japanese): it travels as it is in results, sync states and logs. Where an error meets
// a page it becomes a `ShownError`, and the page shows the text table's `error.<code>` in the reader's
// language. A text without a code (a data service's, a thrown error's) is shown as it came.
import { lookupText } from "./texts";
import type { Lang } from "./tables";

export const SYSTEM_ERRORS = {
  restoreFailed: "復元できませんでした",
  noCloudData: "クラウドに保存データがありません",
  previousNotDone: "前のアカウントのデータの取り込みが終わっていません。先ほどのアカウントでログインし直してください",
  switchMergeIncomplete: "アカウント切替のデータの取り込みが完了していません。アプリを再起動すると再試行します",
  parkFailed: "別のアカウントのデータをこの端末に保存できませんでした（空き容量を確認してください）",
  pendingFailed: "アカウント切替の準備を保存できませんでした（空き容量を確認してください）",
  switchFailed: "アカウントの切り替えに失敗しました",
} as const;

export type ErrorCode = keyof typeof SYSTEM_ERRORS;

/** An error as a page meets it: the code of a message of the system's own (null for any other text) and the message as it came. */
export interface ShownError {
  code: ErrorCode | null;
  message: string;
}

const CODE_OF = new Map<string, ErrorCode>(Object.entries(SYSTEM_ERRORS).map(([code, message]) => [message, code as ErrorCode]));

/** The error a result, a sync state or a throw carried as its text, with the code the system gave that text. */
export function shownError(message: string): ShownError {
  return { code: CODE_OF.get(message) ?? null, message };
}

/** The table key of a code's text. */
export const errorKey = (code: ErrorCode): string => "error." + code;

/** What a page shows for an error: the table's text for its code in `lang`, else the message as it came. */
export function errorLine(err: ShownError | string, lang: Lang): string {
  const e = typeof err === "string" ? shownError(err) : err;
  if (!e.code) return e.message;
  const key = errorKey(e.code);
  const text = lookupText(key, lang);
  return text === key ? e.message : text;
}
