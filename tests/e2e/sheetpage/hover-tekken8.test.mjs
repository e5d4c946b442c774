// The move detail card on the sheet page in the tekken8 build (hover.mjs).
import { describeHover } from "./hover.mjs";

describeHover("tekken8");
