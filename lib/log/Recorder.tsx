// The recorder each log page carries: the floating "record a match" button and the editor dialog.
import { useCallback, useState, type ReactNode } from "react";
import type { MatchLog } from "../matchlog/types";
import { useT } from "../texts/useTexts";
import { HowToButton } from "../frame/HowToButton";
import { useNarrowLayout } from "../game/platformKind";
import { MatchEditor, type EditorTarget } from "./MatchEditor";

export interface Recorder {
  openEditor: (r: MatchLog) => void;
  openRecorder: (prefill?: { yourCharId?: string; oppCharId?: string; createdAt?: string }) => void;
  element: ReactNode;
}

export function useRecorder(records: readonly MatchLog[], pageOppCharId?: string): Recorder {
  const t = useT();
  const narrow = useNarrowLayout();
  const [target, setTarget] = useState<EditorTarget | null>(null);
  const [seq, setSeq] = useState(0);
  const openEditor = useCallback((record: MatchLog) => {
    setSeq((s) => s + 1);
    setTarget({ kind: "edit", record });
  }, []);
  const openRecorder = useCallback((prefill?: { yourCharId?: string; oppCharId?: string; createdAt?: string }) => {
    setSeq((s) => s + 1);
    setTarget({ kind: "new", prefill });
  }, []);
  const element = (
    <>
      <div className="lg-fabs">
        {narrow ? null : <HowToButton className="lg-fab-howto" testid="record-howto" />}
        <button type="button" className="lg-fab" onClick={() => openRecorder()} data-testid="record-match">
          ＋ {t("log.prompt")}
        </button>
      </div>
      {target ? <MatchEditor key={seq} target={target} records={records} pageOppCharId={pageOppCharId} onClose={() => setTarget(null)} /> : null}
    </>
  );
  return { openEditor, openRecorder, element };
}
