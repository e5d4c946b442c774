// The clip-link audit page exists in development builds only; a release build shows the not-found page.
import { Link } from "react-router";
import NotFoundPage from "../not-found";

export default function Page() {
  if (!import.meta.env.DEV) return <NotFoundPage />;
  return (
    <main className="trvl-page" style={{ padding: 20, display: "flex", flexDirection: "column", gap: 12 }}>
      <Link to="/">← 戻る</Link>
      <p>この監査ページは開発ビルド専用です。</p>
    </main>
  );
}
