// A one-shot flag: the residency sync opens it when its start-up work is done.
let opened = false;
let release: () => void = () => {};
const openedPromise = new Promise<void>((resolve) => {
  release = resolve;
});

export function openStartupLatch(): void {
  if (opened) return;
  opened = true;
  release();
}

/** Resolves true when the latch opens, false when the time-out comes first. */
export function waitStartupLatch(timeoutMs: number): Promise<boolean> {
  if (opened) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), timeoutMs);
    void openedPromise.then(() => {
      clearTimeout(timer);
      resolve(true);
    });
  });
}
