import { FeedPage } from "../../lib/community/pages/FeedPage";
import { DrillFeedCard } from "../../lib/drills/DrillFeedCard";

export default function Page() {
  return <FeedPage kind="practice" path="/practicemenu" renderCard={(p) => <DrillFeedCard {...p} />} filterHintKey="pmpage.charFilterHint" />;
}
