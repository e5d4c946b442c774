// Every local-storage key name the store knows, in one place.

export const PREFIX = "toravel.";

export const K = {
  sheets: "toravel.sheets.v1",
  games: "toravel.games.v1",
  characters: "toravel.characters.v1",
  settings: "toravel.settings.v1",
  moveMemos: "toravel.movememos.v1",
  moveNotes: "toravel.movenotes.v1",
  moveSteps: "toravel.movesteps.v1",
  played: "toravel.played.v1",
  adoptedNotes: "toravel.adoptednotes.v1",
  adoptedMatchupNotes: "toravel.adoptedmatchupnotes.v1",
  matchLogs: "toravel.matchlogs.v1",
  recentMatches: "toravel.recentmatches.v1",
  practice: "toravel.practice.v1",
  practiceChecks: "toravel.practicechecks.v1",
  practiceArchiveOpen: "toravel.practiceArchiveOpen.v1",
  combos: "toravel.combos.v1",
  clips: "toravel.clips.v1",
  focus: "toravel.focus.v1",
  eventAttend: "toravel.events.attend.v1",
  eventNoticeRead: "toravel.events.noticeRead.v1",
  opponents: "toravel.opponents.v1",
  playtime: "toravel.playtime.v1",
  cardTabLast: "toravel.cardtab.last.v1",
  qcSuggest: "toravel.qcSuggest.v1",
  qcTopCache: "toravel.qcTopCache.v1",
  matchupTopCache: "toravel.matchupTopCache.v1",
  accountPending: "toravel.accountPending.v1",

  // tombstone lists
  cardsDeleted: "toravel.cards.deleted.v1",
  linesDeleted: "toravel.lines.deleted.v1",
  summaryItemsDeleted: "toravel.summaryItems.deleted.v1",
  matchupNotesDeleted: "toravel.matchupnotes.deleted.v1",
  cardSummariesDeleted: "toravel.cardsummaries.deleted.v1",
  moveNotesDeleted: "toravel.movenotes.deleted.v1",
  moveStepsDeleted: "toravel.movesteps.deleted.v1",
  playedDeleted: "toravel.played.deleted.v1",
  adoptedNotesDeleted: "toravel.adoptednotes.deleted.v1",
  adoptedMatchupDeleted: "toravel.adoptedmatchup.deleted.v1",
  matchLogsDeleted: "toravel.matchlogs.deleted.v1",
  practiceDeleted: "toravel.practice.deleted.v1",
  practiceChecksDeleted: "toravel.practicechecks.deleted.v1",
  combosDeleted: "toravel.combos.deleted.v1",
  clipsDeleted: "toravel.clips.deleted.v1",
  focusDeleted: "toravel.focus.deleted.v1",
  eventAttendDeleted: "toravel.events.attend.deleted.v1",
  sheetsDeleted: "toravel.sheets.deleted.v1",
  gamesDeleted: "toravel.games.deleted.v1",
  charactersDeleted: "toravel.characters.deleted.v1",

  // owned by other parts of the pages, named here so nobody reuses them
  preRestoreStash: "toravel.preRestoreStash.v1",
  events: "toravel.events.v1",
  eventsMeta: "toravel.events.meta.v1",
  liveStreams: "toravel.liveStreams.v1",
  lastStreamsViewPing: "toravel.lastStreamsViewPing",
  shareLastOk: "toravel.shareLastOk",
  contribFailureReported: "toravel.contribFailureReported",
  wavuCursor: "toravel.wavu.cursor.v1",
  wavuRegistered: "toravel.wavu.registered.v1",
  wavuWhoami: "toravel.wavu.whoami.v1",
  wavuResultsBackfill: "toravel.wavu.resultsBackfill.v1",
  publicPage: "toravel.publicPage.v1",
  contribOwner: "toravel.contribOwner.v1",
  accountTransfer: "toravel.accountTransfer.v1",
  explicitLogout: "toravel.explicitLogout.v1",
  preLoginStash: "toravel.preLoginStash.v1",
  pendingAccountRestore: "toravel.pendingAccountRestore.v1",
  newnotesOutbox: "toravel.newnotes.outbox.v4",
  notices: "toravel.notices.v1",
  bellParent: "toravel.bell.parent.v1",
  eventsSeen: "toravel.events.seen.v1",
  cloudSync: "toravel.cloudsync.v1",
  // the change number of every key in the desktop shell's durable copy (durableCopy.ts)
  storeCopyMarks: "toravel.storecopy.marks.v1",
} as const;

export const ACCOUNT_STASH_PREFIX = "toravel.accountStash.v1.";

/** Caches that do not count towards the budget and are thrown away first when the quota is hit. */
export const EVICTABLE_KEYS: readonly string[] = [
  K.preRestoreStash,
  K.events,
  K.liveStreams,
  K.qcTopCache,
  K.matchupTopCache,
];

// The user's data, removed by clearAccountData: each record kind adds its keys when it is defined
// (recordRegistry.ts); these are the account's bookkeeping kept by parts that hold no record kind.
const accountDataKeys: string[] = [
  K.shareLastOk, K.contribFailureReported, K.wavuCursor, K.wavuRegistered, K.wavuWhoami, K.wavuResultsBackfill,
  K.publicPage,
];

/** The user's data; complete once every record kind is defined. */
export const ACCOUNT_DATA_KEYS: readonly string[] = accountDataKeys;

/** Adds a record kind's keys to the account's data (the registry calls it as the kind is defined). */
export function addAccountDataKeys(keys: readonly string[]): void {
  for (const key of keys) if (!accountDataKeys.includes(key)) accountDataKeys.push(key);
}

/** Deletion marks of whole sheets, games and characters: account data too, removed right after the list above. */
export const RECORD_TOMBSTONE_KEYS: readonly string[] = [K.sheetsDeleted, K.gamesDeleted, K.charactersDeleted];

/** Removed by wipeAllData after the account data, before the account stashes. */
export const WIPE_EXTRA_KEYS: readonly string[] = [
  K.settings, K.accountPending, K.contribOwner, K.accountTransfer, K.explicitLogout, K.preLoginStash,
  K.pendingAccountRestore, K.newnotesOutbox, K.notices, K.bellParent, K.eventsSeen, K.qcSuggest, K.qcTopCache,
  K.matchupTopCache,
];

/** Object-valued keys whose parsed value stays in memory after the first read. */
export const CACHED_KEYS: ReadonlySet<string> = new Set([
  K.settings, K.moveMemos, K.moveNotes, K.moveSteps, K.played, K.eventAttend, K.eventNoticeRead, K.opponents,
  K.playtime, K.adoptedNotes, K.adoptedMatchupNotes,
]);

/** Settings fields that never leave the device. */
export const DEVICE_LOCAL_FIELDS: readonly string[] = [
  "preRelease", "residency", "residencyPromptSeen", "residencyDefaultOnV1", "residencyDefaultOnApplied",
  "residencyIntroSeenV1", "hideDevTools", "devNoShare", "autoScan", "scanOnlineOnly", "scanMode",
  "scanWindowTitle", "scanWindowAlias", "pSide", "lastChar", "lastMatchup", "lastRoute", "focusCharId",
  "focusSf6MyCharEn", "focusAutoOpenOnScan", "cardLines", "cardCols", "planView", "paletteCmdPad", "eventsArea",
  "eventsFormat", "sf6BbcErrorAt",
];

/** Settings fields that travel but never count as a change of the settings. */
export const BOOKKEEPING_FIELDS: readonly string[] = ["recentOpponents", "recentOpponentsAt", "settingsUpdatedAt"];
