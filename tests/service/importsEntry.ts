// The online-results import as one module for the service tests (bundled for Node, one instance a "page").
export * from "../../lib/imports/resultsImport";
export { configureImportApply } from "../../lib/imports/applyImport";
export { listMatchLogs, upsertMatchLog, deleteMatchLog, listMatchLogTombstones } from "../../lib/matchlog/matchLogStore";
export { configureStore, storeReadText } from "../../lib/store/localStore";
export { MemoryStorage } from "../../lib/store/memoryStorage";
