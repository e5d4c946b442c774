// The sheet page shell, the card grid and the card view in the sf6 build (shell.mjs).
import { describeSheetShell } from "./shell.mjs";

describeSheetShell("sf6");
