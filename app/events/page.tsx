import { EventsPage } from "../../lib/eventpages/EventsPage";

export default function Page() {
  return <EventsPage />;
}
