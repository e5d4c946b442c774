// The plain default not-found page; it shows inside the frame, which gives it no header.
import { useEffect } from "react";

export default function NotFoundPage() {
  useEffect(() => {
    const before = document.title;
    document.title = "404: This page could not be found.";
    return () => {
      document.title = before;
    };
  }, []);
  return (
    <div className="trvl-notfound" data-testid="not-found">
      <div>
        <h1 className="trvl-notfound-code">404</h1>
        <div className="trvl-notfound-text">
          <h2>This page could not be found.</h2>
        </div>
      </div>
    </div>
  );
}
