import { StreamsPage } from "../../lib/eventpages/StreamsPage";

export default function Page() {
  return <StreamsPage />;
}
