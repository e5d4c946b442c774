// What the notice bell knows of a month's recap: the play time of the stored sessions. The online
// record joins once the monthly recap module hands it over.
import type { RecapSource } from "../../lib/eventpages/NoticeBell";
import { currentPlaySessions } from "../../lib/playtime/sessions";
import { monthStats } from "../../lib/playtime/stats";

const playMs = (month: string) => monthStats(currentPlaySessions(), month).total;

export const recapSource: RecapSource = {
  hadActivity: (month) => playMs(month) > 0,
  figures: (month) => ({ playMs: playMs(month), record: null }),
};
