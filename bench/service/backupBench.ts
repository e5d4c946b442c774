// A 20,000-record backup document saved (upsert on the conflict key, returning the row time) and
// fetched again through the pages' client, the loopback gateway and PostgreSQL: median times
// against JSON.stringify of the same document in the same run.
import { countRecords, makeDocument } from "../store/mergeBench";
import { median, row, signedInClient, type BenchContext } from "./serviceBench";

const ROUNDS = 9;

export async function main({ service }: BenchContext): Promise<void> {
  const { client, userId } = await signedInClient(service, "backup-bench@test");
  const doc = makeDocument(1);
  const stringify: number[] = [];
  const save: number[] = [];
  const fetchRow: number[] = [];
  let size = 0;
  for (let r = 0; r < ROUNDS + 2; r++) {
    let t = performance.now();
    size = JSON.stringify(doc).length;
    const s = performance.now() - t;

    t = performance.now();
    const saved = await client
      .from("backups")
      .upsert({ user_id: userId, data: doc, updated_at: new Date().toISOString(), device: "ベンチマーク" }, { onConflict: "user_id" })
      .select("updated_at")
      .single();
    const w = performance.now() - t;
    if (saved.error) throw new Error("save failed: " + saved.error.message);

    t = performance.now();
    const fetched = await client.from("backups").select("data,updated_at,device").maybeSingle();
    const f = performance.now() - t;
    if (fetched.error || !fetched.data) throw new Error("fetch failed: " + (fetched.error?.message ?? "no row"));
    if (r === 0 && countRecords(fetched.data.data) !== countRecords(doc)) throw new Error("the fetched document lost records");
    if (r >= 2) {
      // the first two rounds warm the engine and the database up
      stringify.push(s);
      save.push(w);
      fetchRow.push(f);
    }
  }
  const base = median(stringify);
  console.log(
    `service backup: one document of ${countRecords(doc)} records (${(size / 1e6).toFixed(1)} M characters of JSON) ` +
      `through client + gateway + PostgreSQL on loopback, median of ${ROUNDS} rounds (Node ${process.version})`,
  );
  console.log(row("JSON.stringify of the document", base, base));
  console.log(row("save (upsert returning updated_at)", median(save), base));
  console.log(row("fetch (select data, updated_at, device)", median(fetchRow), base));
}
