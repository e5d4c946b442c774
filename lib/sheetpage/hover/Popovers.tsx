// The two popovers of the move card: others' notes on the move (adopt, un-adopt, report) and the
// sidestep levels with the community's figures.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { lastAuthKey } from "../../account/authClient";
import { useSignInState } from "../../account/signInState";
import { adoptCommunityNote, unmarkAdopted } from "../../community/dataLayer";
import { communityEnv } from "../../community/env";
import { displayAdoptCount, type FeedItem } from "../../community/rows";
import { uploadNow } from "../../community/contribution";
import { RefTextView } from "../../moveref/pages/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { adoptNote, adoptedNotesFor, unadoptNote } from "../../store/records";
import { openFeedbackDialog } from "../../telemetry/feedback";
import { setMoveStep, moveStep, stepLevelDesc, stepLevelExample, stepLevelLabel, stepLevelSub, tracksSide } from "../../framedata/sidestep";
import { fill } from "../../texts/texts";
import { adoptedByText } from "../focus/CommunityParts";
import { useLang, useT } from "../../texts/useTexts";
import { communityMoveNotes, communityStepCounts, reportMeta, signedOutOffer, startAnonymousSignIn, type StepCounts } from "./communityMove";
import { adoptCommonLevels, pressStepLevel, type StepLevel, type StepState } from "./rules";

/** A popover beside a button: right of it, else left; closed by Escape or a press outside. */
function Popover({ anchor, width, onClose, children, testId }: { anchor: HTMLElement; width: number; onClose: () => void; children: ReactNode; testId: string }) {
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const r = anchor.getBoundingClientRect();
    const h = box.current?.offsetHeight ?? 200;
    const right = r.right + 6;
    const left = right + width <= window.innerWidth - 8 ? right : Math.max(8, r.left - 6 - width);
    setPos({ left, top: Math.max(8, Math.min(r.top, window.innerHeight - 8 - h)) });
  }, [anchor, width]);
  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (box.current?.contains(e.target as Node) || anchor.contains(e.target as Node)) return;
      onClose();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.stopPropagation();
        onClose();
      }
    };
    document.addEventListener("mousedown", down, true);
    document.addEventListener("keydown", key, true);
    return () => {
      document.removeEventListener("mousedown", down, true);
      document.removeEventListener("keydown", key, true);
    };
  }, [anchor, onClose]);
  return createPortal(
    <div
      ref={box}
      className="mh-pop"
      data-keep-open=""
      data-testid={testId}
      role="dialog"
      style={{ width, maxHeight: `min(460px, 70vh)`, left: pos?.left ?? -9999, top: pos?.top ?? 0 }}
    >
      {children}
    </div>,
    document.body,
  );
}

export function CommunityNotesPopover({ anchor, wavuId, onClose }: { anchor: HTMLElement; wavuId: string; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const signIn = useSignInState();
  const [items, setItems] = useState<FeedItem[] | null | "error">(null);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<Record<string, boolean>>({});
  const [signingIn, setSigningIn] = useState(false);
  const [, bump] = useState(0);
  const sharing = communityEnv().consent();
  const ready = signIn.state === "signedIn" && sharing;

  useEffect(() => {
    if (!ready) return;
    let live = true;
    communityMoveNotes(wavuId, lang).then((list) => live && setItems(list ?? "error"));
    return () => {
      live = false;
    };
  }, [ready, wavuId, lang]);

  const adoptedIds = new Set(adoptedNotesFor(wavuId).map((n) => n.id));
  const toggle = async (item: FeedItem) => {
    setError(null);
    if (adoptedIds.has(item.id)) {
      unadoptNote(wavuId, item.id);
      setPending({ ...pending, [item.id]: false });
      await unmarkAdopted(item.id);
      bump((n) => n + 1);
      return;
    }
    const r = await adoptCommunityNote(item.id, "move", lang, (copy) => {
      adoptNote(wavuId, { id: item.id, text: copy.text, ...(copy.refs ? { refs: copy.refs } : {}), ...(copy.translation ? { translation: copy.translation } : {}), ...(item.author ? { author: item.author } : {}) });
    });
    if (r.ok) setPending({ ...pending, [item.id]: true });
    else setError(t(r.reason === "stale" ? "mhover.adoptChanged" : r.reason === "save" ? "mhover.adoptSaveFailed" : "mhover.adoptFailed"));
    bump((n) => n + 1);
  };

  let body: ReactNode;
  if (signIn.state === "unknown") body = <p className="mh-muted">…</p>;
  else if (signIn.state === "signedOut" && signedOutOffer(communityEnv().configured(), lastAuthKey()) === "anonymous")
    body = (
      <>
        <p>{t("mhover.cnSignInPrompt")}</p>
        <button
          type="button"
          className="mh-addcard"
          data-testid="hover-cnotes-signin"
          disabled={signingIn}
          onClick={async () => {
            setError(null);
            setSigningIn(true);
            const r = await startAnonymousSignIn();
            setSigningIn(false);
            if (r.error) setError(t("mhover.cnSignInFailed"));
          }}
        >
          {t("mhover.cnSignIn")}
        </button>
      </>
    );
  else if (signIn.state === "signedOut")
    body = (
      <>
        <p>{t("mhover.cnSignedOut")}</p>
        <p className="mh-muted">{t("mhover.cnSignInWhere")}</p>
      </>
    );
  else if (!sharing) body = <p className="mh-muted">{t("mhover.cnPreparing")}</p>;
  else if (items === null) body = <p className="mh-muted">…</p>;
  else if (items === "error") body = <p className="mh-warn">{t("mhover.adoptFailed")}</p>;
  else if (items.length === 0) body = <p className="mh-muted">{t("mhover.cnEmpty")}</p>;
  else
    body = items.map((item) => {
      const adopted = adoptedIds.has(item.id);
      const count = displayAdoptCount(item, adopted) + (pending[item.id] === false && item.serverAdopted ? -1 : 0);
      return (
        <div key={item.id} className="mh-cn-row" data-testid="hover-cnote">
          <label className="mh-cn-check" title={item.translationBroken ? t("mhover.cnBroken") : undefined}>
            <input type="checkbox" checked={adopted} disabled={!!item.translationBroken} onChange={() => void toggle(item)} />
          </label>
          <div className="mh-cn-body">
            <div className="mh-cn-author">
              {item.author ?? "-"}
              {item.translated ? <span className="mh-badge" title={item.translation?.originalText}>{t("mhover.translated")}</span> : null}
            </div>
            <RefTextView value={{ text: item.text ?? "", refs: item.refs as MoveRef[] }} />
          </div>
          <span className="mh-chip-count" title={adoptedByText(lang, count, adopted)}>✓ {count}</span>
          <button type="button" className="mh-mini" title={t("mhover.report")} onClick={() => openFeedbackDialog({ extraMeta: reportMeta(item, wavuId) })}>⚑</button>
        </div>
      );
    });

  return (
    <Popover anchor={anchor} width={320} onClose={onClose} testId="hover-cnotes">
      <div className="mh-pop-title">{t("mhover.communityNotes")}</div>
      {error ? <p className="mh-warn">{error}</p> : null}
      {body}
    </Popover>
  );
}

const LEVELS: readonly StepLevel[] = ["easy", "ok", "hard"];

export function SidestepPopover({ anchor, wavuId, onClose }: { anchor: HTMLElement; wavuId: string; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const [step, setStep] = useState<StepState | null>(() => (moveStep(wavuId) as StepState | null) ?? null);
  const [counts, setCounts] = useState<StepCounts | null>(null);
  const [tip, setTip] = useState<string | null>(null);
  const tracked = { l: tracksSide(wavuId, "l"), r: tracksSide(wavuId, "r") };

  useEffect(() => {
    let live = true;
    communityStepCounts(wavuId).then((c) => live && setCounts(c));
    return () => {
      live = false;
    };
  }, [wavuId]);

  const write = (next: StepState) => {
    setStep(next);
    setMoveStep(wavuId, { l: next.l ?? null, la: next.la, r: next.r ?? null, ra: next.ra });
    void uploadNow();
  };
  const total = counts ? (["l", "r"] as const).reduce((n, s) => n + LEVELS.reduce((m, l) => m + (counts[s][l] ?? 0), 0), 0) : 0;

  return (
    <Popover anchor={anchor} width={340} onClose={onClose} testId="hover-steps">
      <div className="mh-pop-title">{t("step.title")}</div>
      <div className="mh-step-grid">
        {(["l", "r"] as const).map((side) => (
          <div key={side} className="mh-step-side">
            <div className="mh-step-head" data-testid={`hover-step-head-${side}`}>
              {t(side === "l" ? "step.headLeft" : "step.headRight")}
              {tracked[side] ? t("step.trackClosed") : null}
            </div>
            {tracked[side] ? (
              <div className="mh-muted">
                {t(side === "l" ? "step.trackL" : "step.trackR")}
                <div className="mh-small">{t(side === "l" ? "step.trackHintL" : "step.trackHintR")}</div>
              </div>
            ) : (
              LEVELS.map((level) => (
                <button
                  key={level}
                  type="button"
                  className={step?.[side] === level ? `mh-step mh-step-${level} is-on` : `mh-step mh-step-${level}`}
                  aria-pressed={step?.[side] === level}
                  data-testid={`hover-step-${side}-${level}`}
                  onMouseEnter={() => setTip(`${stepLevelDesc(level, lang)} ${t("step.exampleLabel")}${stepLevelExample(level, lang)}`)}
                  onMouseLeave={() => setTip(null)}
                  onClick={() => write(pressStepLevel(step, side, level) as StepState)}
                >
                  {stepLevelLabel(level, lang)}
                  {stepLevelSub(level, lang) ? <span className="mh-step-sub">{stepLevelSub(level, lang)}</span> : null}
                  {step?.[side] === level && step?.[side === "l" ? "la" : "ra"] ? <span className="mh-small"> · {t("step.adoptedLabel")}</span> : null}
                </button>
              ))
            )}
            {step?.[side] && step?.[side === "l" ? "la" : "ra"] ? (
              <button type="button" className="mh-mini" onClick={() => write({ ...step, [side]: undefined, [side === "l" ? "la" : "ra"]: undefined })}>
                {t(side === "l" ? "step.removeAdoptedL" : "step.removeAdoptedR")}
              </button>
            ) : null}
          </div>
        ))}
      </div>
      <p className="mh-small mh-muted" data-testid="hover-step-tip">{tip ?? t("step.hint")}</p>
      {counts ? (
        <div className="mh-step-community">
          <div className="mh-pop-sub">{fill(t("step.communityTitle"), { n: total })}</div>
          {total === 0 ? (
            <p className="mh-muted">{t("step.communityEmpty")}</p>
          ) : (
            (["l", "r"] as const).map((side) => {
              const n = LEVELS.reduce((m, l) => m + (counts[side][l] ?? 0), 0);
              const parts = LEVELS.filter((l) => counts[side][l]).map((l) => `${stepLevelLabel(l, lang)} ${counts[side][l]}`).join(t("step.breakdownSep"));
              const label = t(side === "l" ? "step.barLeft" : "step.barRight");
              return (
                <div key={side} className="mh-bar" title={n ? fill(t("step.breakdown"), { side: label, parts, n }) : t("step.breakdownEmpty")}>
                  <span className="mh-bar-label">{label}</span>
                  <span className="mh-bar-track">
                    {LEVELS.map((l) => (n && counts[side][l] ? <span key={l} className={`mh-bar-part mh-step-${l}`} style={{ width: `${(100 * (counts[side][l] ?? 0)) / n}%` }} /> : null))}
                  </span>
                </div>
              );
            })
          )}
          {total > 0 ? (
            <>
              <button type="button" className="mh-mini" data-testid="hover-step-adopt" onClick={() => write(adoptCommonLevels(step, counts, tracked))}>
                {t("step.adoptCommon")}
              </button>
              <p className="mh-small mh-muted">{t("step.adoptNote")}</p>
            </>
          ) : null}
        </div>
      ) : null}
    </Popover>
  );
}
