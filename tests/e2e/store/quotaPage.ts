// Test-only page script: the real store modules on the page's real local storage.
import "../../../app/recordKinds";
import * as store from "../../../lib/store/localStore";
import * as snapshot from "../../../lib/store/snapshot";
import { K, EVICTABLE_KEYS } from "../../../lib/store/keys";
import { STORAGE_PRESSURE_EVENT } from "../../../lib/bridge/windowEvents";

const pressureEvents: number[] = [];
window.addEventListener(STORAGE_PRESSURE_EVENT, () => pressureEvents.push(Date.now()));
(window as unknown as { __store: unknown }).__store = { store, snapshot, K, EVICTABLE_KEYS, pressureEvents };
