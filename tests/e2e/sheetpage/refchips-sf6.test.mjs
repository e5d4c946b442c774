// Move reference chips in the sf6 build (refchips.mjs).
import { describeRefChips } from "./refchips.mjs";

describeRefChips("sf6");
