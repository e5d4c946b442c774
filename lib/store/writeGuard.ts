// The write guard: while it holds (a restore under way), the record writes that ask it do nothing.

let writeGuard: () => boolean = () => false;

export function setWriteGuard(predicate: () => boolean): void {
  writeGuard = predicate;
}

export function writeGuardActive(): boolean {
  try {
    return !!writeGuard();
  } catch {
    return false;
  }
}

export function resetWriteGuard(): void {
  writeGuard = () => false;
}
