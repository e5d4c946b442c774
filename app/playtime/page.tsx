import { PlaytimePage } from "../../lib/playtime/PlaytimePage";

export default function Page() {
  return <PlaytimePage />;
}
