// Modal primitives: the overlay closes only when both the press and the click landed on it,
// so a drag that starts in the panel and ends on the backdrop does not close it.
import { useRef, type CSSProperties, type MouseEvent, type ReactNode, type Ref } from "react";
import { modalOverlayStyle, modalPanelStyle } from "./uiKit";

export function backdropClickHandlers(onClose: () => void) {
  let pressedOnBackdrop = false;
  return {
    onMouseDown(e: MouseEvent) {
      pressedOnBackdrop = e.target === e.currentTarget;
    },
    onClick(e: MouseEvent) {
      const ok = pressedOnBackdrop && e.target === e.currentTarget;
      pressedOnBackdrop = false;
      if (ok) onClose();
    },
  };
}

export function useBackdropClose(onClose: () => void) {
  const ref = useRef(onClose);
  ref.current = onClose;
  const handlers = useRef<ReturnType<typeof backdropClickHandlers> | null>(null);
  handlers.current ??= backdropClickHandlers(() => ref.current());
  return handlers.current;
}

export function ModalOverlay({
  children,
  style,
  onBackdrop,
  ...rest
}: {
  children: ReactNode;
  style?: CSSProperties;
  onBackdrop?: () => void;
  [attr: `data-${string}`]: string | undefined;
}) {
  const handlers = useBackdropClose(onBackdrop ?? (() => {}));
  return (
    <div style={{ ...modalOverlayStyle, ...style }} {...rest} {...(onBackdrop ? handlers : {})}>
      {children}
    </div>
  );
}

export function ModalPanel({
  children,
  style,
  ref,
  ...rest
}: {
  children: ReactNode;
  style?: CSSProperties;
  role?: string;
  "aria-modal"?: boolean;
  "aria-label"?: string;
  /** The panel element; dialogs pass the ref `useModal` returned. */
  ref?: Ref<HTMLDivElement>;
}) {
  return (
    <div ref={ref} style={{ ...modalPanelStyle, outline: "none", ...style }} onClick={(e) => e.stopPropagation()} {...rest}>
      {children}
    </div>
  );
}
