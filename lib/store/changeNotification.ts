// Change notification: the store's subscribers, told once a turn, and the sheet revision the hooks
// read.

const subscribers = new Set<() => void>();
let notifyScheduled = false;
let revision = 0;
// Raised by every notification and by a reset, never lowered: a reader that kept the count with a
// value can not take a value from before a reset (another store) for a current one.
let notices = 0;

export function subscribeStore(callback: () => void): () => void {
  subscribers.add(callback);
  return () => {
    subscribers.delete(callback);
  };
}

/** Schedules one notification for this turn; every write before it runs shares it. */
export function notifyStore(): void {
  if (notifyScheduled) return;
  notifyScheduled = true;
  queueMicrotask(() => {
    notifyScheduled = false;
    notices++;
    for (const cb of [...subscribers]) {
      try {
        cb();
      } catch (err) {
        console.error("[toravel] 保存データ通知の処理に失敗しました", err);
      }
    }
  });
}

/** Notifications run (and resets): a reader's value kept at the same count has seen every write since. */
export function noticeCount(): number {
  return notices;
}

export function sheetRevision(): number {
  return revision;
}

export function raiseSheetRevision(): void {
  revision++;
}

/** Ids of sheets already marked touched in this document's lifetime. */
export const touchedSheets = new Set<string>();

/** Forgets every subscriber and the revision, as a fresh page load would. */
export function resetNotification(): void {
  subscribers.clear();
  notifyScheduled = false;
  revision = 0;
  notices++;
  touchedSheets.clear();
}
