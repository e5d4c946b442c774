import { FeedPage } from "../../lib/community/pages/FeedPage";
import { MoveNoteCard } from "../../lib/community/pages/cards";

export default function Page() {
  return <FeedPage kind="move" path="/newnotes" renderCard={(p) => <MoveNoteCard {...p} />} />;
}
