// Pending text edits: a typed text saved a moment after the last keystroke, or at once when the page
// goes away.

const pendingEdits = new Map<string, { timer: ReturnType<typeof setTimeout>; save: () => void }>();

/** Saves a typed text `delayMs` after the last call for the same field (the newest save wins). */
export function schedulePendingEdit(field: string, save: () => void, delayMs = 250): void {
  const old = pendingEdits.get(field);
  if (old) clearTimeout(old.timer);
  const timer = setTimeout(() => {
    pendingEdits.delete(field);
    save();
  }, delayMs);
  pendingEdits.set(field, { timer, save });
}

/** Runs the field's pending save now (the field goes away). */
export function flushPendingEdit(field: string): void {
  const p = pendingEdits.get(field);
  if (!p) return;
  clearTimeout(p.timer);
  pendingEdits.delete(field);
  p.save();
}

export function flushPendingEdits(): void {
  for (const field of [...pendingEdits.keys()]) {
    try {
      flushPendingEdit(field);
    } catch (err) {
      console.error("[toravel] 入力中の内容を保存できませんでした", err);
    }
  }
}

/** Drops every pending save unsaved (a fresh page load). */
export function resetPendingEdits(): void {
  pendingEdits.clear();
}
