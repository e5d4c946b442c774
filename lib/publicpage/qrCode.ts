// The QR code of a page address: error correction level M, the smallest version that holds the
// text, drawn as one SVG path with a quiet zone around it.
import qrcode from "qrcode-generator";

export interface QrMatrix {
  size: number;
  dark: (row: number, col: number) => boolean;
}

/** The modules of the code for the text (bytes of its UTF-8 form). */
export function qrMatrix(text: string): QrMatrix {
  const code = qrcode(0, "M");
  // Byte mode takes one character per byte: hand it the UTF-8 bytes.
  code.addData(String.fromCharCode(...new TextEncoder().encode(text)), "Byte");
  code.make();
  return { size: code.getModuleCount(), dark: (r, c) => code.isDark(r, c) };
}

/** The dark modules as one path in module units, offset by the quiet zone. */
export function qrPath(m: QrMatrix, quiet: number): string {
  const parts: string[] = [];
  for (let r = 0; r < m.size; r++) {
    let c = 0;
    while (c < m.size) {
      if (!m.dark(r, c)) {
        c++;
        continue;
      }
      const start = c;
      while (c < m.size && m.dark(r, c)) c++;
      parts.push(`M${start + quiet} ${r + quiet}h${c - start}v1h-${c - start}z`);
    }
  }
  return parts.join("");
}
