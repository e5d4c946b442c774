// The events version channel: the streams feed hears the events list's version with each answer and
// announces it here, and the events runtime hands it to its loader.

const versionSubs = new Set<(v: number) => void>();
export function subscribeEventsVersion(cb: (v: number) => void): () => void {
  versionSubs.add(cb);
  return () => {
    versionSubs.delete(cb);
  };
}
export function announceEventsVersion(v: number | null): void {
  if (v === null) return;
  for (const cb of [...versionSubs]) cb(v);
}
