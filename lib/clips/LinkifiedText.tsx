// Text with its clip and move-list addresses turned into links; everything else stays text.
import type { MouseEvent } from "react";
import { OutsideLink } from "../frame/OutsideLink";
import { hostIn, LINKABLE_HOST_LIST } from "./clipHosts";
import { CANDIDATE, splitTrailing } from "./clipLinks";

export type TextPiece = { kind: "text"; text: string } | { kind: "link"; href: string };

const count = (s: string, ch: string) => s.split(ch).length - 1;

/** A candidate without an unbalanced closing bracket at its end: [kept, removed]. */
function dropUnbalanced(s: string, open: string, close: string): [string, string] {
  let kept = s;
  while (kept.endsWith(close) && count(kept, close) > count(kept, open)) kept = kept.slice(0, -1);
  return [kept, s.slice(kept.length)];
}

function linkable(s: string): boolean {
  try {
    const u = new URL(s);
    return (u.protocol === "http:" || u.protocol === "https:") && hostIn(u.hostname, LINKABLE_HOST_LIST);
  } catch {
    return false;
  }
}

/** The text cut into text and link pieces, in order, adjacent text merged. */
export function linkPieces(text: string): TextPiece[] {
  const out: TextPiece[] = [];
  const pushText = (s: string) => {
    if (!s) return;
    const last = out[out.length - 1];
    if (last?.kind === "text") last.text += s;
    else out.push({ kind: "text", text: s });
  };
  let at = 0;
  for (const m of text.matchAll(CANDIDATE)) {
    const start = m.index ?? 0;
    pushText(text.slice(at, start));
    let [kept, tail] = splitTrailing(m[0]);
    let removed: string;
    [kept, removed] = dropUnbalanced(kept, "(", ")");
    tail = removed + tail;
    [kept, removed] = dropUnbalanced(kept, "[", "]");
    tail = removed + tail;
    if (kept && linkable(kept)) out.push({ kind: "link", href: kept });
    else pushText(kept);
    pushText(tail);
    at = start + m[0].length;
  }
  pushText(text.slice(at));
  return out;
}

const stop = (e: MouseEvent) => e.stopPropagation();

export function LinkifiedText({ text }: { text: string }) {
  const pieces = linkPieces(text);
  if (!pieces.some((p) => p.kind === "link")) return <>{text}</>;
  return (
    <>
      {pieces.map((p, i) =>
        p.kind === "text" ? (
          <span key={i}>{p.text}</span>
        ) : (
          <span key={i} onMouseDown={stop} onClick={stop}>
            <OutsideLink href={p.href} title={p.href} className="trvl-textlink" style={{ textDecoration: "underline", color: "var(--link, var(--accent))", wordBreak: "break-all" }}>
              {p.href}
            </OutsideLink>
          </span>
        ),
      )}
    </>
  );
}
