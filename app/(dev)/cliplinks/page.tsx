// The clip-link audit page, in development runs only (the (dev) group): the way back and the notice.
import { CurationPage } from "../../../lib/curation/CurationKit";

export default function Page() {
  return (
    <CurationPage testId="cliplinks">
      <p>この監査ページは開発ビルド専用です。</p>
    </CurationPage>
  );
}
