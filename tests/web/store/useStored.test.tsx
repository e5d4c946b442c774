// The stored-record views a page reads: between two notifications the view stands, and a store
// configured afresh (another storage) is never answered with the last store's view.
import { beforeEach, describe, expect, it } from "vitest";
import { renderToString } from "react-dom/server";
import { comboRecords } from "../../../lib/combos/comboRecords";
import type { Combo } from "../../../lib/combos/comboRecords";
import { useStored } from "../../../lib/store/hooks";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";

const KINDS = [comboRecords] as const;
const countCombos = (list: Combo[]) => list.length;

function Probe() {
  return <p>{useStored(KINDS, countCombos)}</p>;
}
const shown = () => renderToString(<Probe />).replace(/<\/?p>/g, "");

function storageWith(n: number): MemoryStorage {
  const storage = new MemoryStorage();
  storage.setItem("toravel.combos.v1", JSON.stringify(Array.from({ length: n }, (_, i) => ({ id: "c" + i, charId: "jin" }))));
  return storage;
}

beforeEach(() => {
  configureStore({ storage: new MemoryStorage() });
});

describe("useStored", () => {
  it("answers each newly configured store with its own records, not the view of the one before", () => {
    configureStore({ storage: storageWith(2) });
    expect(shown()).toBe("2");
    configureStore({ storage: storageWith(5) });
    expect(shown()).toBe("5");
    configureStore({ storage: new MemoryStorage() });
    expect(shown()).toBe("0");
  });

  it("sees a write once its notification has run", async () => {
    expect(shown()).toBe("0");
    comboRecords.save({ id: "n1", charId: "jin" } as Combo);
    await Promise.resolve();
    expect(shown()).toBe("1");
  });
});
