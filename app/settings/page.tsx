import { SettingsPage } from "../../lib/settings/SettingsPage";

export default function Page() {
  return <SettingsPage />;
}
