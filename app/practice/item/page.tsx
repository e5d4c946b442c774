import { DrillPage } from "../../../lib/drills/DrillPage";

export default function Page() {
  return <DrillPage />;
}
