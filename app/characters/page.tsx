import { CharactersPage } from "../../lib/characters/CharactersPage";
import { prefetchFrameData } from "../../lib/framedata/framedata";

// The list fills in once the roster is in: on a load of its address it is asked for with the
// page's chunk, beside the first render's other waits (the texts' font pieces), not after it.
if (location.pathname.replace(/\/+$/, "") === "/characters") prefetchFrameData();

export default function Page() {
  return <CharactersPage />;
}
