import { FeedPage } from "../../lib/community/pages/FeedPage";
import { MatchupNoteCard } from "../../lib/community/pages/cards";

export default function Page() {
  return <FeedPage kind="matchup" path="/matchupnotes" renderCard={(p) => <MatchupNoteCard {...p} />} />;
}
