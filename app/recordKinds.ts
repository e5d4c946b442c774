// Every record kind of the program, defined before the store exports, merges, repairs or wipes
// anything: a route whose code never loads a feature still backs up, merges and clears that feature's
// records. The frame imports this first; a kind added in a feature is imported here.
import "../lib/store/storeKinds";
import "../lib/practice/practiceRecords";
import "../lib/combos/comboRecords";
import "../lib/clips/clipRecords";
import "../lib/sheetpage/focus/focusRecords";
import { completeRecordKinds } from "../lib/store/recordRegistry";

completeRecordKinds();
