// A full sync round of a 20,000-record document — fetch the row, merge it into the store, write the
// union back with the conditional update on the row time — through the pages' client, the loopback
// gateway and PostgreSQL, against the plain merge of the same two documents in the same run.
// Usage: node bench/service/run.mjs bench/cloud/syncRoundBench.ts
import { setDataClientSource } from "../../lib/account/dataClient";
import { fetchBackup, restoreBackup, saveBackup } from "../../lib/cloud/backupRows";
import { configureStore } from "../../lib/store/localStore";
import { MemoryStorage } from "../../lib/store/memoryStorage";
import { exportSnapshot, mergeSnapshot, type BackupSnapshot } from "../../lib/store/snapshot";
import { countRecords, makeDocument } from "../store/mergeBench";
import { median, row, signedInClient, type BenchService } from "../service/serviceBench";

const ROUNDS = 7;

interface Service extends BenchService {
  query(sql: string, params?: unknown[]): Promise<{ rows: Record<string, unknown>[] }>;
}

function storeWith(doc: BackupSnapshot): void {
  configureStore({ storage: new MemoryStorage(), events: null, hasUserAgentData: () => true });
  mergeSnapshot(doc);
}

export async function main({ service }: { service: Service }): Promise<void> {
  const { client, userId } = await signedInClient(service, "sync-round-bench@test");
  setDataClientSource({ configured: () => true, client: async () => client, config: () => ({ url: service.url, anonKey: service.anonKey }) });
  const local = makeDocument(1);
  const incoming = makeDocument(2);
  const incomingText = JSON.stringify(incoming);
  const plain: number[] = [];
  const round: number[] = [];
  // The round's three steps, to tell transfer and parsing from merging.
  const split = { fetch: [] as number[], merge: [] as number[], export: [] as number[], save: [] as number[] };
  // What the database alone spends on the row: storing the merged document, and changing one field of
  // it (what any partial update of the one jsonb value costs at least: it is read, rewritten and stored whole).
  const db = { store: [] as number[], oneField: [] as number[] };
  let merged = 0;
  for (let r = 0; r < ROUNDS + 2; r++) {
    // The other device's document is the row; this device holds its own.
    const put = await client
      .from("backups")
      .upsert({ user_id: userId, data: incoming, updated_at: new Date().toISOString(), device: "ベンチマーク" }, { onConflict: "user_id" })
      .select("updated_at")
      .single();
    if (put.error) throw new Error("setting up the row failed: " + put.error.message);

    storeWith(local);
    let t = performance.now();
    mergeSnapshot(JSON.parse(incomingText));
    const p = performance.now() - t;

    storeWith(local);
    t = performance.now();
    const got = await fetchBackup();
    const t1 = performance.now();
    if (got.error || !got.info) throw new Error("fetch failed: " + got.error);
    const restored = await restoreBackup("incoming", { data: got.backup, updatedAt: got.info.updatedAt });
    const t2 = performance.now();
    if (restored.error) throw new Error("merge failed: " + restored.error);
    const doc = exportSnapshot();
    const t3 = performance.now();
    const saved = await saveBackup(doc, got.info.updatedAt);
    const w = performance.now() - t;
    if (saved.error || saved.conflict) throw new Error("conditional save failed: " + (saved.error ?? "conflict"));
    merged = countRecords(exportSnapshot());
    const docText = JSON.stringify(doc);
    let d = performance.now();
    await service.query("UPDATE public.backups SET data = $1::jsonb WHERE user_id = $2", [docText, userId]);
    const store = performance.now() - d;
    d = performance.now();
    await service.query("UPDATE public.backups SET data = jsonb_set(data, '{exportedAt}', to_jsonb(now()::text)) WHERE user_id = $1", [userId]);
    const oneField = performance.now() - d;
    if (r >= 2) {
      // the first two rounds warm the engine and the database up
      plain.push(p);
      round.push(w);
      split.fetch.push(t1 - t);
      split.merge.push(t2 - t1);
      split.export.push(t3 - t2);
      split.save.push(w - (t3 - t));
      db.store.push(store);
      db.oneField.push(oneField);
    }
  }
  const base = median(plain);
  console.log(
    `cloud sync round: documents of ${countRecords(local)} and ${countRecords(incoming)} records (${merged} after the merge) ` +
      `through client + gateway + PostgreSQL on loopback, median of ${ROUNDS} rounds (Node ${process.version})`,
  );
  console.log(row("plain merge (mergeSnapshot)", base, base));
  console.log(row("fetch + merge + conditional save", median(round), base));
  console.log(row("  of which fetch (transfer + parse)", median(split.fetch), base));
  console.log(row("  of which merge (restoreBackup)", median(split.merge), base));
  console.log(row("  of which export (exportSnapshot)", median(split.export), base));
  console.log(row("  of which conditional save (transfer + store)", median(split.save), base));
  console.log(row("database alone: store the merged document", median(db.store), base));
  console.log(row("database alone: change one field of the stored document", median(db.oneField), base));
}
