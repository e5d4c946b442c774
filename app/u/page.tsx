import { PublicPlayerPage } from "../../lib/publicpage/page/PublicPlayerPage";

export default function Page() {
  return <PublicPlayerPage />;
}
