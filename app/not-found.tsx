// The not-found page. It keeps the standard title, and speaks the chosen language with a way home.
import { useEffect } from "react";
import { Link } from "react-router";
import { useT } from "../lib/texts/useTexts";

export default function NotFoundPage() {
  const t = useT();
  useEffect(() => {
    const before = document.title;
    document.title = "404: This page could not be found.";
    return () => {
      document.title = before;
    };
  }, []);
  return (
    <main className="trvl-notfound" data-testid="not-found">
      <div className="trvl-notfound-card">
        <h1 className="trvl-notfound-code">404</h1>
        <p className="trvl-notfound-text" data-testid="not-found-text">{t("frame.notFoundBody")}</p>
        <Link className="trvl-notfound-home" to="/" data-testid="not-found-home">
          {t("frame.notFoundHome")}
        </Link>
      </div>
    </main>
  );
}
