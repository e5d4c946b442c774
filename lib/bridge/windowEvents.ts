// Every event the pages send each other through `window`, named once. Modules dispatch and listen
// with these names only; a new event is added here.

export const AUTH_ERROR_EVENT = "toravel:auth-error";
export const AUTO_OPEN_EVENT = "toravel:focus-auto-open";
export const AUTOSCAN_CHANGED_EVENT = "toravel:autoscan-changed";
export const BBC_STATUS_EVENT = "toravel:bbc-status";
export const CHAR_PICKED_EVENT = "toravel:char-picked";
/** After it the playtime views read the sessions again (the demonstration source is off in every build). */
export const DEMO_PLAYTIME_EVENT = "toravel:demo-playtime";
export const FIND_MOVE_EVENT = "toravel:find-move";
export const LOCK_CHANGE_EVENT = "toravel:lock-change";
export const NOTE_CAP_EVENT = "toravel:note-cap";
export const NOTICES_EVENT = "toravel:notices";
export const OPEN_CARD_EVENT = "trvl:plan-open-card";
/** Asks the frame to open the how-to guide (the header's guide button does the same). */
export const OPEN_GUIDE_EVENT = "toravel:open-guide";
export const OPEN_OPP_EVENT = "toravel:open-opp";
export const PLAYER_READ_EVENT = "toravel:player-read";
export const RESIDENCY_EXTERNAL_EVENT = "toravel-residency-external-change";
export const SCAN_FLASH_EVENT = "toravel:scan-flash";
export const SF6_MYCHAR_EVENT = "toravel:sf6-mychar";
export const SF6_RESULT_SEEN_EVENT = "toravel:sf6-result-seen";
export const SF6_VS_SIDE_EVENT = "toravel:sf6-vs-side";
export const SHEET_CHANGED_EVENT = "toravel:sheet-changed";
export const STORAGE_PRESSURE_EVENT = "toravel:storage-pressure";
/** Opens the "Is this you?" dialog at once: detail {uid, id, name, matches, via}. */
export const WAVU_WHOAMI_EVENT = "toravel:wavu-whoami";
