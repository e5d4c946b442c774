// The sheet page shell, the card grid and the card view in the tekken8 build (shell.mjs).
import { describeSheetShell } from "./shell.mjs";

describeSheetShell("tekken8");
