import { HomePage } from "../lib/home/HomePage";
import { prefetchFrameData } from "../lib/framedata/framedata";

// The page shows nothing until the roster is in: on a load of its address it is asked for with the
// page's chunk, beside the first render's other waits (the texts' font pieces), not after it.
if (location.pathname === "/") prefetchFrameData();

export default function Page() {
  return <HomePage />;
}
