// The community layer as one module for the service tests (bundled for Node, one instance a "page").
// Every record kind is defined first, as the frame does on a page.
import "../../app/recordKinds";
export * from "../../lib/community/env";
export * from "../../lib/community/rows";
export * from "../../lib/community/readState";
export * from "../../lib/community/feeds";
export * from "../../lib/community/dataLayer";
export * from "../../lib/community/uploader";
export * from "../../lib/community/shareStatus";
export { collectPayloads, cut, refsIn } from "../../lib/community/contribution";
export { configureStore } from "../../lib/store/localStore";
export { MemoryStorage } from "../../lib/store/memoryStorage";
export { uploadRun, onSignInChange, startCommunitySharing, resetContributionForTests, communitySharingState } from "../../lib/community/contribution";
export { configureFrameData } from "../../lib/framedata/dataSource";
export { loadRoster } from "../../lib/framedata/framedata";
export { writeJson, readSettings, patchSettings, readList } from "../../lib/store/localStore";
export { K } from "../../lib/store/keys";
export { onStoredSheet } from "../../lib/sheets/sheetStore";
export { deleteCard } from "../../lib/sheets/operations";
