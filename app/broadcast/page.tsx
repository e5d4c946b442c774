import { BroadcastPage } from "../../lib/broadcast/BroadcastPage";

export default function Page() {
  return <BroadcastPage />;
}
