// The move detail card on the sheet page in the sf6 build (hover.mjs).
import { describeHover } from "./hover.mjs";

describeHover("sf6");
