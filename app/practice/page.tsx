import { PracticePage } from "../../lib/drills/PracticePage";

export default function Page() {
  return <PracticePage />;
}
