// The clip-link audit page, in development runs only (the (dev) group).
import { Link } from "react-router";

export default function Page() {
  return (
    <main className="trvl-page" style={{ padding: 20, display: "flex", flexDirection: "column", gap: 12 }}>
      <Link to="/">← 戻る</Link>
      <p>この監査ページは開発ビルド専用です。</p>
    </main>
  );
}
