// The playtime sync as one module for the service tests (bundled for Node, one instance a "device").
export * from "../../lib/playtime/sync";
