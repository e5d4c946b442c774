// The QR code of the page's public address, for a phone camera. Closes with Escape, the close
// button or a press beside it.
import { useMemo } from "react";
import { ModalOverlay, ModalPanel } from "../../frame/modal";
import { useModal } from "../../frame/useModal";
import { FONT } from "../../frame/uiKit";
import { useT } from "../../texts/useTexts";
import { qrMatrix, qrPath } from "../qrCode";

const QUIET = 2;
const SIZE = 220;

export function QrDialog({ address, onClose }: { address: string; onClose: () => void }) {
  const t = useT();
  const modal = useModal({
    onEscape: () => {
      onClose();
      return true;
    },
    priority: 900,
  });
  const { path, units } = useMemo(() => {
    const m = qrMatrix(address);
    return { path: qrPath(m, QUIET), units: m.size + 2 * QUIET };
  }, [address]);
  return (
    <ModalOverlay style={{ zIndex: 10002 }} onBackdrop={onClose}>
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("mypage.qr")} style={{ padding: 20, display: "flex", flexDirection: "column", alignItems: "center", gap: 12, maxWidth: "min(92vw, 320px)" }}>
        <div style={{ fontSize: FONT.titleLg, fontWeight: 700 }}>{t("mypage.qr")}</div>
        <svg
          data-testid="pp-qr"
          width={SIZE}
          height={SIZE}
          viewBox={`0 0 ${units} ${units}`}
          shapeRendering="crispEdges"
          role="img"
          aria-label={address}
          style={{ background: "#fff", borderRadius: 4 }}
        >
          <path d={path} fill="#000" />
        </svg>
        <p style={{ margin: 0, color: "var(--text-secondary)", textAlign: "center", lineHeight: 1.6 }}>{t("mypage.qrHint")}</p>
        <button type="button" className="pp-btn pp-small" onClick={onClose}>
          {t("mypage.close")}
        </button>
      </ModalPanel>
    </ModalOverlay>
  );
}
