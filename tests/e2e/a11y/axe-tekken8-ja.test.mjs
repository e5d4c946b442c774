// axe-core over every route of the tekken8 build in Japanese, with nothing recorded and with 300 records:
// no critical or serious finding and no page without its heading or landmarks.
import { describeBuildAudit } from "./audit.mjs";

describeBuildAudit("tekken8", "ja");
