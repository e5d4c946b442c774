/// <reference types="vite/client" />

declare module "virtual:toravel-texts/*" {
  const table: import("../lib/texts/langTables").LangTable;
  export default table;
}
