import { FeedPage } from "../../lib/community/pages/FeedPage";
import { ComboFeedCard } from "../../lib/combos/pages/ComboFeedCard";

export default function Page() {
  return <FeedPage kind="combo" path="/combos" renderCard={(p) => <ComboFeedCard {...p} />} />;
}
