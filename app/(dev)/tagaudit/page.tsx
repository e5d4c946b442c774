// A development-only audit page that has nothing to show in this tree.
import { CurationPage } from "../../../lib/curation/CurationKit";

export default function TagauditPage() {
  return (
    <CurationPage testId="curation-tagaudit">
      <p>この監査ページは開発ビルド専用です。</p>
    </CurationPage>
  );
}
