// The public page's data module as one bundle for the service tests (one instance a "device").
export * from "../../lib/publicpage/publicPages";
export { configureWebApiForTests } from "../../lib/webapi/webApi";
export { configureStore } from "../../lib/store/localStore";
export { MemoryStorage } from "../../lib/store/memoryStorage";
