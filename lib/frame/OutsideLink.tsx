// A link to an outside page. A press opens it at once; the click that follows within a second
// is swallowed so the page opens once, while keyboard activation (a click alone) still opens it.
import { useRef, type CSSProperties, type ReactNode } from "react";
import { isDesktopShell, openUrl } from "../bridge/backendBridge";
import { isHttpUrl } from "../bridge/safeUrl";

export interface OutsideLinkProps {
  href: string;
  children: ReactNode;
  open?: (url: string) => unknown;
  className?: string;
  style?: CSSProperties;
  title?: string;
}

function touchOnly(): boolean {
  try {
    return window.matchMedia("(hover: none)").matches;
  } catch {
    return false;
  }
}

export function OutsideLink({ href, children, open = openUrl, className, style, title }: OutsideLinkProps) {
  const pressedAt = useRef(-Infinity);
  if (!isHttpUrl(href)) {
    // Only web pages are linked; anything else shows as its text.
    return (
      <span className={className} style={style} title={title}>
        {children}
      </span>
    );
  }
  return (
    <a
      href={href}
      rel="noreferrer"
      target="_blank"
      className={className}
      style={style}
      title={title}
      onMouseDown={(e) => {
        if (e.button !== 0 || (touchOnly() && !isDesktopShell())) return;
        e.preventDefault();
        pressedAt.current = performance.now();
        void open(href);
      }}
      onClick={(e) => {
        if (touchOnly() && !isDesktopShell()) return;
        e.preventDefault();
        if (performance.now() - pressedAt.current >= 1000) void open(href);
      }}
    >
      {children}
    </a>
  );
}
