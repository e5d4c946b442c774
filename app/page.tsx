import { PlaceholderPage } from "../lib/frame/PlaceholderPage";

export default function Page() {
  return <PlaceholderPage titleKey={null} />;
}
