import { FeedPage } from "../../lib/community/pages/FeedPage";
import { ClipFeedCard } from "../../lib/clips/pages/ClipFeedCard";
import { XPostHost } from "../../lib/clips/pages/XPostView";
import "../../lib/clips/pages/clips.css";

export default function Page() {
  return (
    <>
      <FeedPage kind="clip" path="/clips" renderCard={(p) => <ClipFeedCard {...p} />} />
      <XPostHost />
    </>
  );
}
