// The scan lab, in development runs only (the (dev) group).
import { ScanLab } from "../../../lib/scan/ScanLab";

export default function Page() {
  return <ScanLab />;
}
