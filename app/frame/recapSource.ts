// What the notice bell knows of a month's recap: the play time of the stored sessions and the
// record of the month's online matches, the same figures the recap page draws.
import type { RecapSource } from "../../lib/eventpages/NoticeBell";
import { listMatchLogs } from "../../lib/matchlog/matchLogStore";
import { currentPlaySessions } from "../../lib/playtime/sessions";
import { monthStats } from "../../lib/playtime/stats";
import { monthMatchRecap } from "../../lib/recap/recap";

const playMs = (month: string) => monthStats(currentPlaySessions(), month).total;
const online = (month: string) => monthMatchRecap(listMatchLogs(), month, Date.now());

export const recapSource: RecapSource = {
  hadActivity: (month) => playMs(month) > 0 || online(month) !== null,
  figures: (month) => {
    const o = online(month);
    return { playMs: playMs(month), online: o ? { win: o.win, loss: o.loss, draw: o.draw } : null };
  },
};
