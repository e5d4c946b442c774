import qrcode from "qrcode-generator";
import { describe, expect, it } from "vitest";
import { qrMatrix, qrPath, type QrMatrix } from "../../../lib/publicpage/qrCode";

const wrap = (level: "L" | "M" | "Q" | "H", text: string): QrMatrix => {
  const c = qrcode(0, level);
  c.addData(text);
  c.make();
  return { size: c.getModuleCount(), dark: (r, col) => c.isDark(r, col) };
};

/** A finder pattern's 7×7 ring and centre at (row, col). */
function finderAt(m: QrMatrix, row: number, col: number): boolean {
  for (let r = 0; r < 7; r++)
    for (let c = 0; c < 7; c++) {
      const ring = r === 0 || r === 6 || c === 0 || c === 6;
      const core = r >= 2 && r <= 4 && c >= 2 && c <= 4;
      if (m.dark(row + r, col + c) !== (ring || core)) return false;
    }
  return true;
}

/** The error correction level written in the code's format information (read beside the top-left finder). */
function qrLevelOf(m: QrMatrix): "L" | "M" | "Q" | "H" {
  // The first two format bits, after the fixed mask 101010000010010, name the level: 01 L, 00 M, 11 Q, 10 H.
  const b0 = m.dark(8, 0) ? 1 : 0;
  const b1 = m.dark(8, 1) ? 1 : 0;
  const bits = ((b0 ^ 1) << 1) | (b1 ^ 0);
  return (["M", "L", "H", "Q"] as const)[bits];
}

describe("the public page's QR code", () => {
  it("reads the level from the format information of any code", () => {
    for (const level of ["L", "M", "Q", "H"] as const) expect(qrLevelOf(wrap(level, "https://example.test/u/?id=1"))).toBe(level);
  });

  it("encodes at level M in the smallest version that holds the address", () => {
    const rows: Array<[string, number]> = [
      ["https://toravel.example/u/?id=2", 29], // 31 bytes: version 2 holds 26 at M, so version 3
      ["https://t.test/u/?id=1", 25], // 22 bytes: version 2
      ["https://toravel.example/u/?id=1234567890123456789", 33], // 49 bytes: version 4 (62 at M)
    ];
    for (const [text, size] of rows) {
      const m = qrMatrix(text);
      expect(qrLevelOf(m), text).toBe("M");
      expect(m.size, text).toBe(size);
      expect(finderAt(m, 0, 0) && finderAt(m, 0, m.size - 7) && finderAt(m, m.size - 7, 0), text).toBe(true);
      // The dark module every code has beside the bottom-left finder.
      expect(m.dark(m.size - 8, 8)).toBe(true);
    }
  });

  it("encodes text beyond ASCII as its UTF-8 bytes", () => {
    // 3 bytes per kana: 20 kana are 60 bytes, more than version 3 holds at M (42).
    expect(qrMatrix("あ".repeat(20)).size).toBeGreaterThanOrEqual(33);
  });

  it("draws each run of dark modules once, offset by the quiet zone", () => {
    const m: QrMatrix = { size: 3, dark: (r, c) => (r === 0 && c < 2) || (r === 2 && c === 2) };
    expect(qrPath(m, 2)).toBe("M2 2h2v1h-2zM4 4h1v1h-1z");
  });
});
