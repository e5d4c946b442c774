import { RecapPage } from "../../lib/recap/page/RecapPage";

export default function Page() {
  return <RecapPage />;
}
