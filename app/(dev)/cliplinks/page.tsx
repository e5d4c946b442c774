// The clip-link audit page, in development runs only (the (dev) group).
import { CurationPage } from "../../../lib/curation/CurationKit";

export default function Page() {
  return (
    <CurationPage testId="cliplinks" title="クリップリンク監査">
      <p>この監査ページは開発ビルド専用です。</p>
    </CurationPage>
  );
}
