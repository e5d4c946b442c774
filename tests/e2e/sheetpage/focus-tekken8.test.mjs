// The quick check, My Focus with its dock, the matchup notes and the player notes of the sheet page, in the tekken8 build (focus.mjs).
import { describeFocus } from "./focus.mjs";

describeFocus("tekken8");
