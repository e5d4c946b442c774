import { AddClipPage } from "../../lib/clips/pages/AddClipPage";

export default function Page() {
  return <AddClipPage />;
}
