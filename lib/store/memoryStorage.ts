// An in-memory Storage with a quota in UTF-16 units (keys plus values), for tests and the benchmark.

import type { StorageLike } from "./localStore";

export class MemoryStorage implements StorageLike {
  private map = new Map<string, string>();
  private used = 0;
  /** Units the whole storage may hold; Infinity for none. */
  quota: number;
  /** When set, the next setItem of a key this returns true for fails with this error. */
  failNext: ((key: string) => boolean) | null = null;
  failWith: Error | null = null;

  constructor(quota = Infinity, initial?: Record<string, string>) {
    this.quota = quota;
    if (initial) for (const [k, v] of Object.entries(initial)) this.setItem(k, v);
  }

  get length(): number {
    return this.map.size;
  }

  key(index: number): string | null {
    if (index < 0 || index >= this.map.size) return null;
    let i = 0;
    for (const k of this.map.keys()) if (i++ === index) return k;
    return null;
  }

  getItem(key: string): string | null {
    return this.map.has(key) ? this.map.get(key)! : null;
  }

  setItem(key: string, value: string): void {
    key = String(key);
    value = String(value);
    if (this.failNext && this.failNext(key)) {
      this.failNext = null;
      throw this.failWith ?? new DOMException("quota", "QuotaExceededError");
    }
    const old = this.map.get(key);
    const next = this.used - (old === undefined ? 0 : key.length + old.length) + key.length + value.length;
    if (next > this.quota) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    this.map.set(key, value);
    this.used = next;
  }

  removeItem(key: string): void {
    const old = this.map.get(key);
    if (old === undefined) return;
    this.map.delete(key);
    this.used -= key.length + old.length;
  }

  clear(): void {
    this.map.clear();
    this.used = 0;
  }

  /** Units in use. */
  get usage(): number {
    return this.used;
  }

  /** Every key and value, for before/after comparisons. */
  dump(): Record<string, string> {
    return Object.fromEntries([...this.map.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
  }
}
