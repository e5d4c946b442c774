// Move reference chips in the tekken8 build (refchips.mjs).
import { describeRefChips } from "./refchips.mjs";

describeRefChips("tekken8");
