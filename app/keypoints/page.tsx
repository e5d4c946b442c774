import { FeedPage } from "../../lib/community/pages/FeedPage";
import { KeyPointCard } from "../../lib/community/pages/cards";

export default function Page() {
  return <FeedPage kind="summary" path="/keypoints" renderCard={(p) => <KeyPointCard {...p} />} />;
}
