// A picture from outside that tries its candidate addresses in turn: the next one 1.5 s after a
// failed load, and after the last, nothing for a minute before the first is tried again.
import { useEffect, useState, type ReactNode } from "react";
import { isHttpUrl } from "../bridge/safeUrl";
import { thumbnailCandidates } from "../streams/liveStream";

const NEXT_MS = 1500;
const REST_MS = 60_000;

export function RetryImage({ src, className, alt = "", placeholder = null }: { src: string | null; className?: string; alt?: string; placeholder?: ReactNode }) {
  const candidates = isHttpUrl(src) ? thumbnailCandidates(src) : [];
  const [index, setIndex] = useState(0);
  const [waiting, setWaiting] = useState(false);
  const key = candidates[0] ?? "";
  useEffect(() => {
    setIndex(0);
    setWaiting(false);
  }, [key]);
  useEffect(() => {
    if (!waiting) return;
    const last = index >= candidates.length - 1;
    const id = window.setTimeout(() => {
      setIndex(last ? 0 : index + 1);
      setWaiting(false);
    }, last ? REST_MS : NEXT_MS);
    return () => window.clearTimeout(id);
  }, [waiting, index, candidates.length]);
  if (!candidates.length || waiting) return <>{placeholder}</>;
  return <img className={className} src={candidates[index]} alt={alt} loading="lazy" decoding="async" referrerPolicy="no-referrer" onError={() => setWaiting(true)} />;
}
