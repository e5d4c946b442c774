// The move detail card: everything the frame data, the user's notes and the community say about one
// move, in a fixed order.

import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { openMovePage } from "../../bridge/backendBridge";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import { isSf6Data } from "../../framedata/dataSource";
import {
  BLOCK_COLOR_VAR,
  blockColor,
  blockFrameOf,
  characterOfMove,
  findMove,
  hitStateOf,
  moveDetail,
  moveDisplayName,
  moveReading,
  movesCached,
  relatedMoves,
} from "../../framedata/framedata";
import { StepChip } from "../../framedata/StepChip";
import { isHomingMove, tracksSide } from "../../framedata/sidestep";
import type { MoveRecord } from "../../framedata/types";
import { RefTextView } from "../../moveref/pages/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { CREDIT_SITES } from "../../game/addresses";
import { adoptedNotes, adoptedNotesFor, moveStepFor, unadoptNote } from "../../store/records";
import { subscribeStore } from "../../store/localStore";
import { openFeedbackDialog } from "../../telemetry/feedback";
import { fill, frameLabels, frameText, hitLevelLabel, lookupText, startupLabel } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { drillsMentioningCount, moveNotesCount, reportMeta, stepEntriesCount } from "./communityMove";
import { DetailMarkup } from "./DetailMarkup";
import { MoveNotesSection } from "./MoveNotesSection";
import { CommunityNotesPopover, SidestepPopover } from "./Popovers";
import { DASH, movePageButton, nameWithReading, resultLine, tagChips } from "./rules";
import { startMoveDrag } from "../../framedata/dragPayload";
import "./hover.css";
import { FIND_MOVE_EVENT } from "../../bridge/windowEvents";

export interface MoveHoverProps {
  move: MoveRecord;
  accent?: "your" | "opp";
  pinned?: boolean;
  onRequestPin?: (pin: boolean) => void;
  onEscape?: () => void;
  onAddToCard?: (move: MoveRecord) => void;
  addLabel?: string;
  /** Drawn ahead of being shown: the community counts wait until it is shown. */
  preparing?: boolean;
}

/** The community drill list filtered by a move; the drills page reads the `move` parameter. */
const drillListHref = (wavuId: string) => `/practice/community/?move=${encodeURIComponent(wavuId)}`;

function useCount(load: () => Promise<number | null>, key: string, wait = false): number | null {
  const [n, setN] = useState<number | null>(null);
  useEffect(() => {
    if (wait) return;
    let live = true;
    setN(null);
    load().then((v) => live && setN(v));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `key` stands for what the loader reads
  }, [key, wait]);
  return n;
}

const signed = (n: number) => (n > 0 ? `+${n}` : String(n));

function RelatedMoves({ move }: { move: MoveRecord }) {
  const t = useT();
  const lang = useLang();
  const [open, setOpen] = useState(false);
  const ids = relatedMoves(move.id) ?? [{ id: move.id }];
  const charId = characterOfMove(move.id);
  const list = charId ? movesCached(charId) : null;
  if (ids.length <= 1) return null;
  return (
    <section className="mh-section" data-testid="hover-related">
      <button type="button" className="mh-fold" aria-expanded={open} onClick={() => setOpen(!open)} data-testid="hover-related-toggle">
        {open ? "▾" : "▸"} {t("related.title")} <span className="mh-muted">{fill(t("related.count"), { n: ids.length })}</span>
      </button>
      {open
        ? ids.map(({ id }) => {
            const m = findMove(list, id);
            const frame = m ? blockFrameOf(m) : null;
            const name = moveDisplayName(id, lang) || m?.name || id;
            return (
              <button
                key={id}
                type="button"
                className={id === move.id ? "mh-rel is-current" : "mh-rel"}
                title={t("related.clickToSearch")}
                data-testid="hover-related-row"
                onClick={() => window.dispatchEvent(new CustomEvent(FIND_MOVE_EVENT, { detail: { id, cmd: m?.cmd ?? "", name } }))}
              >
                <span className="mh-rel-name">{name}</span>
                <span className="mh-rel-cmd">{m?.cmd ?? ""}</span>
                <span className="mh-rel-su">{m ? startupLabel(m.su, lang) : ""}</span>
                <span className="mh-rel-blk" style={{ color: BLOCK_COLOR_VAR[blockColor(frame)] ?? undefined }}>{frame === null ? "" : "G" + signed(frame)}</span>
              </button>
            );
          })
        : null}
    </section>
  );
}

function AdoptedNotes({ wavuId }: { wavuId: string }) {
  const t = useT();
  useSyncExternalStore(subscribeStore, adoptedNotes, adoptedNotes);
  const list = adoptedNotesFor(wavuId);
  if (!list.length) return null;
  return (
    <section className="mh-section" data-testid="hover-adopted">
      {list.map((n) => (
        <div key={n.id} className="mh-note mh-adopted">
          <div className="mh-note-text">
            {n.translation ? <span className="mh-badge">{t("mhover.translated")}</span> : null}
            <RefTextView value={{ text: String(n.text ?? ""), refs: (Array.isArray(n.refs) ? n.refs : []) as MoveRef[] }} />
          </div>
          <button type="button" className="mh-mini" title={t("mhover.unadopt")} onClick={() => unadoptNote(wavuId, n.id)}>×</button>
          <button
            type="button"
            className="mh-mini"
            title={t("mhover.report")}
            onClick={() => openFeedbackDialog({ extraMeta: reportMeta({ id: n.id, author: typeof n.author === "string" ? n.author : null, text: String(n.text ?? "") }, wavuId) })}
          >
            ⚑
          </button>
        </div>
      ))}
    </section>
  );
}

export function MoveHover({ move, accent = "opp", onRequestPin, onEscape, onAddToCard, addLabel, preparing = false }: MoveHoverProps) {
  const t = useT();
  const lang = useLang();
  const sf6 = isSf6Data();
  const charId = characterOfMove(move.id);
  const [popover, setPopover] = useState<{ kind: "notes" | "steps"; anchor: HTMLElement } | null>(null);
  const root = useRef<HTMLDivElement>(null);
  useSyncExternalStore(subscribeStore, adoptedNotes, adoptedNotes);

  const display = moveDisplayName(move.id, lang) || move.name || move.cmd;
  const { reading } = nameWithReading(display, moveReading(move.id), lang);
  const detail = moveDetail(move.id, lang);
  const page = movePageButton(charId, move, CREDIT_SITES.tekkenDocs.href, !sf6);
  const labels = frameLabels(lang);
  const frame = blockFrameOf(move);
  const results = resultLine(move, hitStateOf(move.id), lang, !sf6);
  const chips = tagChips(move.tags, detail.tags, lang);
  const noteCount = useCount(() => moveNotesCount(move.id, lang), move.id + lang, preparing);
  const drillCount = useCount(() => drillsMentioningCount(move.id, lang), move.id + lang, preparing);
  const stepCount = useCount(() => stepEntriesCount(move.id), move.id, preparing);
  const step = moveStepFor(move.id);

  return (
    <div
      ref={root}
      className={`mh-card mh-accent-${accent}`}
      data-testid="move-hover"
      data-move-id={move.id}
      onKeyDown={(e) => {
        if (e.key === "Escape" && !popover) onEscape?.();
      }}
      onMouseDown={() => onRequestPin?.(true)}
    >
      <header className="mh-header" data-testid="hover-header">
        <div className="mh-header-main">
          <div className="mh-name" data-testid="hover-name">
            {display}
            {reading ? <span className="mh-reading">{reading}</span> : null}
          </div>
          <div
            className="mh-cmdline"
            draggable
            onDragStart={(e) => startMoveDrag(e.dataTransfer, { id: move.id, cmd: move.cmd, text: display })}
            data-testid="hover-cmd"
          >
            <CommandGlyphs cmd={move.cmd} size={18} charId={charId} moveId={move.id} wrap />
            {sf6 && move.hold ? <span className="fd-chip fd-chip-hold">{lookupText("cmd.hold", lang)}</span> : null}
            {sf6 && move.cond ? <span className="fd-chip">{lang === "ja" ? move.cond.ja : move.cond.en}</span> : null}
          </div>
          <DetailMarkup markup={detail.orSubText} charId={charId} lang={lang} testId="hover-alt" />
        </div>
        {page ? (
          page.kind === "none" ? (
            <button type="button" className="mh-page" disabled title={t("mhover.noPage")} aria-label={t("mhover.noPage")} data-testid="hover-page" data-kind="none">
              ▷
            </button>
          ) : (
            <button
              type="button"
              className="mh-page"
              title={t(page.kind === "video" ? "mhover.playVideo" : "mhover.pageInfo")}
              aria-label={t(page.kind === "video" ? "mhover.playVideo" : "mhover.pageInfo")}
              data-testid="hover-page"
              data-kind={page.kind}
              data-url={page.url}
              onClick={() => void openMovePage(page.url)}
            >
              {page.kind === "video" ? "▶" : "i"}
            </button>
          )
        ) : null}
      </header>

      <div className="mh-stats" data-testid="hover-stats">
        <span><b>{t("mhover.startup")}</b> {frameText(move.su, lang) || DASH}</span>
        <span><b>{t("mhover.level")}</b> {hitLevelLabel(move.lvl, lang) || DASH}</span>
        <span><b>{t("mhover.damage")}</b> {move.dmg || DASH}</span>
      </div>

      <div className="mh-results" data-testid="hover-results">
        <span>
          <b>{labels.block}</b> <span style={{ color: BLOCK_COLOR_VAR[blockColor(frame)] ?? undefined }}>{move.blk || DASH}</span>
        </span>
        <span>
          <b>{labels.hit}</b> <span className={results.hit.state ? "mh-state" : undefined}>{results.hit.text}</span>
        </span>
        {results.ch ? (
          <span>
            <b>{labels.ch}</b> <span className={results.ch.state ? "mh-state" : undefined}>{results.ch.text}</span>
          </span>
        ) : null}
        {!sf6 ? (
          isHomingMove(move) ? (
            <span className="mh-homing" title={t("mhover.homingTip")}>{t("mhover.homing")}</span>
          ) : (
            <button
              type="button"
              className="mh-stepbtn"
              title={t("step.hoverLevels")}
              data-testid="hover-step-open"
              onClick={(e) => setPopover({ kind: "steps", anchor: e.currentTarget })}
            >
              <StepChip move={move} step={step} size={11} placeholders />
              {tracksSide(move.id, "l") || tracksSide(move.id, "r") ? <span className="mh-small">⟲</span> : null}
              {stepCount ? <span className="mh-small mh-muted">{stepCount}</span> : null}
            </button>
          )
        ) : null}
      </div>

      {chips.length ? (
        <div className="mh-chips" data-testid="hover-tags">
          {chips.map((c) => (
            <span key={c} className="fd-chip">{c}</span>
          ))}
        </div>
      ) : null}

      {detail.bodyText ? (
        <section className="mh-section" data-testid="hover-detail">
          <div className="mh-title">{t("mhover.detail")}</div>
          <DetailMarkup markup={detail.bodyText} charId={charId} lang={lang} />
        </section>
      ) : null}

      <MoveNotesSection
        move={move}
        onEditingChange={(editing) => editing && onRequestPin?.(true)}
        communityButton={
          noteCount !== null ? (
            <button type="button" className="mh-mini" data-testid="hover-cnotes-open" onClick={(e) => setPopover({ kind: "notes", anchor: e.currentTarget })}>
              {t("mhover.communityNotes")} {noteCount}
            </button>
          ) : null
        }
      />

      <AdoptedNotes wavuId={move.id} />

      {drillCount !== null ? (
        <section className="mh-section mh-row" data-testid="hover-drills">
          <span className="mh-title">{t("mhover.drills")}</span>
          <a className="mh-mini" href={drillListHref(move.id)}>{drillCount}</a>
        </section>
      ) : null}

      <RelatedMoves move={move} />

      {onAddToCard ? (
        <button type="button" className="mh-addcard" data-testid="hover-add-to-card" onClick={() => onAddToCard(move)}>
          {addLabel ?? t("hover.addToCard")}
        </button>
      ) : null}

      {popover?.kind === "notes" ? <CommunityNotesPopover anchor={popover.anchor} wavuId={move.id} onClose={() => setPopover(null)} /> : null}
      {popover?.kind === "steps" ? <SidestepPopover anchor={popover.anchor} wavuId={move.id} onClose={() => setPopover(null)} /> : null}
    </div>
  );
}
