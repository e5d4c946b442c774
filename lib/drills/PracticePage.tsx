// /practice: the drafts the match log suggests, the user's drills and copies with today's check and the
// last seven days, drag to reorder, the archive, the editor and the community drills dialog.
import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type DragEvent } from "react";
import { Link } from "react-router";
import { communityEnv } from "../community/env";
import { useRevealCount } from "../frame/revealInSteps";
import { useTouchLayout } from "../game/platformKind";
import { currentGameId } from "../game/gameBuild";
import { listMatchLogs } from "../matchlog/matchLogStore";
import { MoveRefHover } from "../sheetpage/hover/MoveRefHover";
import { RefTextView } from "../moveref/pages/RefTextEditor";
import { categoryNameKey, isCopy, labelFacts, reorderDrills, saveDrill, sortDrills, type Drill, type DrillDraft } from "../practice/drills";
import { K } from "../store/keys";
import { storeReadText, storeWrite, subscribeStore } from "../store/localStore";
import { fillCounts } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { CommunityDrills } from "./CommunityDrills";
import { DrillEditor } from "./DrillEditor";
import { charName, CopyMark, DrillChips, SevenDots, today, TodayToggle, useDrillData, type DrillData } from "./parts";
import "./drills.css";

const ARCHIVE_OPEN_KEY = K.practiceArchiveOpen;

// Drawn again only when its own props change: the list above renders on every drag hint and step.
const DrillRow = memo(function DrillRow({ drill, data, archived, onDragStart, onDrop, dropHint, onDragOverRow }: {
  drill: Drill;
  data: DrillData;
  archived: boolean;
  onDragStart?: (id: string) => void;
  onDrop?: (targetId: string, after: boolean) => void;
  dropHint?: "before" | "after" | null;
  onDragOverRow?: (id: string, after: boolean | null) => void;
}) {
  const t = useT();
  const half = (e: DragEvent<HTMLLIElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return e.clientY > r.top + r.height / 2;
  };
  const cls = `pr-row${archived ? " dim" : ""}${dropHint ? ` drop-${dropHint}` : ""}`;
  return (
    <li
      className={cls}
      data-testid="drill-row"
      data-id={drill.id}
      onDragOver={archived ? undefined : (e) => {
        e.preventDefault();
        onDragOverRow?.(drill.id, half(e));
      }}
      onDragLeave={archived ? undefined : () => onDragOverRow?.(drill.id, null)}
      onDrop={archived ? undefined : (e) => {
        e.preventDefault();
        onDrop?.(drill.id, half(e));
      }}
    >
      {archived ? null : (
        <>
          <span
            className="pr-grip"
            draggable
            title={t("tip.dragReorder")}
            aria-label={t("tip.dragReorder")}
            onDragStart={(e) => {
              e.dataTransfer.setData("text/plain", drill.id);
              e.dataTransfer.effectAllowed = "move";
              onDragStart?.(drill.id);
            }}
          >
            ⠿
          </span>
          <TodayToggle drill={drill} data={data} />
        </>
      )}
      <span className="pr-main">
        <Link className="pr-name" to={`/practice/item?id=${encodeURIComponent(drill.id)}`} data-testid="drill-link">
          <CopyMark drill={drill} />
          <RefTextView value={{ text: drill.name, refs: drill.refs ?? [] }} style={{ display: "inline" }} />
        </Link>
        <DrillChips drill={drill} />
      </span>
      <SevenDots dates={data.datesById.get(drill.id)} />
    </li>
  );
});

// A screenful of rows on a tall window (a row with its gap is 60 px: 24 fill 1,440 px), and the
// rows added on each idle moment after.
const FIRST_ROWS = 24;
const MORE_ROWS = 80;

/** `list` is the whole group (reordering works on it); `shown` the rows of it drawn so far. */
function DrillList({ list, shown = list, data, archived = false }: { list: Drill[]; shown?: Drill[]; data: DrillData; archived?: boolean }) {
  const [dragged, setDragged] = useState<string | null>(null);
  const [hint, setHint] = useState<{ id: string; after: boolean } | null>(null);
  // The rows' handlers stay the same functions across renders; they read the drag and the list here.
  const latest = useRef({ dragged, list });
  latest.current = { dragged, list };
  const drop = useCallback((targetId: string, after: boolean) => {
    const { dragged: d, list: all } = latest.current;
    if (d) for (const x of reorderDrills(all, d, targetId, after)) saveDrill(x);
    setDragged(null);
    setHint(null);
  }, []);
  const overRow = useCallback((id: string, after: boolean | null) => setHint(after === null ? null : { id, after }), []);
  return (
    <ul className="pr-list">
      {shown.map((d) => (
        <DrillRow
          key={d.id}
          drill={d}
          data={data}
          archived={archived}
          onDragStart={setDragged}
          onDrop={drop}
          dropHint={hint && hint.id === d.id && dragged && dragged !== d.id ? (hint.after ? "after" : "before") : null}
          onDragOverRow={overRow}
        />
      ))}
    </ul>
  );
}

// The count of community drills, or null where no data service is set up and none will come.
function useCommunityCount(): number | null {
  const [configured] = useState(() => communityEnv().configured());
  const [n, setN] = useState(0);
  useEffect(() => {
    let live = true;
    void (async () => {
      const env = communityEnv();
      if (!env.configured()) return;
      const client = await env.client();
      if (!client) return;
      const { data, error } = await client.rpc("community_practice_total", { p_lang: env.lang(), p_translation_version: 1 });
      if (live && !error && typeof data === "number") setN(data);
    })().catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  return configured ? n : null;
}

function Facts({ onDraft }: { onDraft: (d: Partial<DrillDraft>) => void }) {
  const t = useT();
  const lang = useLang();
  // The match records are the same array while their stored text is unchanged: the facts are
  // counted again only when the records change, not on every store change.
  const logs = useSyncExternalStore(subscribeStore, listMatchLogs, listMatchLogs);
  const touch = useTouchLayout();
  const [shown, setShown] = useState<number | null>(null);
  const day = today();
  const facts = useMemo(() => labelFacts(logs, currentGameId()), [logs, day]); // eslint-disable-line react-hooks/exhaustive-deps -- counted again when the records or the day change
  if (!facts.length) return null;
  const first = touch ? 2 : 8;
  const limit = shown ?? first;
  const more = facts.length - limit;
  return (
    <section className="pr-card" data-testid="practice-facts">
      <div className="pr-head">
        <h2>{t("practice.factsHead")}</h2>
        <Link className="pr-right pr-muted" to="/log">{t("practice.openLog")}</Link>
      </div>
      <div className="pr-muted">{t("practice.factsHint")}</div>
      <div className="pr-facts">
        {facts.slice(0, limit).map((f) => {
          // The chip is a group named as it reads ("category × character"), its count told by its
          // tooltip; inside, the category is the button that drafts a practice item and the
          // character a link of its own beside it.
          const category = t(categoryNameKey(f.label, currentGameId()));
          const opponent = f.oppCharId ? charName(f.oppCharId, lang) : "";
          return (
            <span
              key={f.label + "\n" + f.oppCharId}
              role="group"
              aria-label={opponent ? `${category} × ${opponent}` : category}
              className="pr-fact"
              title={fillCounts(t("practice.factMatches"), { n: f.count }, lang)}
              data-testid="fact-chip"
              onClick={() => onDraft({ charId: f.oppCharId || undefined, label: f.label })}
            >
              <button
                type="button"
                className="pr-fact-draft"
                onClick={(e) => {
                  e.stopPropagation();
                  onDraft({ charId: f.oppCharId || undefined, label: f.label });
                }}
              >
                {category}
              </button>
              {opponent ? (
                <>
                  <span>×</span>
                  <Link to={`/log/opponents?opp=${encodeURIComponent(f.oppCharId)}`} title={t("practice.factCharTip")} onClick={(e) => e.stopPropagation()}>
                    {opponent}
                  </Link>
                </>
              ) : null}
              <b>{f.count}</b>
            </span>
          );
        })}
        {more > 0 ? (
          <button type="button" className="pr-btn" onClick={() => setShown(limit === 2 ? 6 : facts.length)} data-testid="facts-more">+{more}</button>
        ) : shown !== null ? (
          <button type="button" className="pr-btn" onClick={() => setShown(null)}>{t("practice.factsFold")}</button>
        ) : null}
      </div>
    </section>
  );
}

export function PracticePage() {
  const t = useT();
  const data = useDrillData();
  const [editor, setEditor] = useState<{ drill?: Drill; draft?: Partial<DrillDraft> } | null>(null);
  const [community, setCommunity] = useState(false);
  const [archiveOpen, setArchiveOpen] = useState(() => storeReadText(ARCHIVE_OPEN_KEY) === "1");
  const communityCount = useCommunityCount();
  const [rootEl, setRootEl] = useState<HTMLElement | null>(null);
  const active = data.drills.filter((d) => !d.archivedAt);
  const archived = data.drills.filter((d) => d.archivedAt);
  const ownActive = sortDrills(active.filter((d) => !isCopy(d)));
  const copiesActive = sortDrills(active.filter(isCopy));
  const archivedList = [...sortDrills(archived.filter((d) => !isCopy(d))), ...sortDrills(archived.filter(isCopy))];
  // Hundreds of rows are drawn in steps: the first screenful with the page, the rest while it is idle.
  const shown = useRevealCount(ownActive.length + copiesActive.length, FIRST_ROWS, MORE_ROWS);
  const ownShown = shown >= ownActive.length ? ownActive : ownActive.slice(0, shown);
  const copiesShown = shown >= ownActive.length + copiesActive.length ? copiesActive : copiesActive.slice(0, Math.max(0, shown - ownActive.length));
  const toggleArchive = () => {
    const next = !archiveOpen;
    setArchiveOpen(next);
    storeWrite(ARCHIVE_OPEN_KEY, next ? "1" : "0");
  };
  return (
    <main className="trvl-page pr-page" data-testid="practice-page" ref={setRootEl}>
      <MoveRefHover root={rootEl} />
      <div className="pr-head">
        <h1>{t("practice.title")}</h1>
        <span className="pr-right">
          <button type="button" className="pr-btn" onClick={() => setCommunity(true)} data-testid="open-community">
            {t("practice.community")}
            {/* The count's slot is kept from the first paint: the count comes from the service later
                and the buttons beside it stay where they are. */}
            {communityCount !== null ? <span className={`pr-count${communityCount > 0 ? "" : " pr-count-waiting"}`}>{communityCount > 0 ? communityCount : ""}</span> : null}
          </button>
          <button type="button" className="pr-btn primary" onClick={() => setEditor({})} data-testid="add-drill">＋ {t("practice.add")}</button>
        </span>
      </div>
      <Facts onDraft={(draft) => setEditor({ draft })} />
      {data.drills.length === 0 ? (
        <div className="pr-card pr-empty" data-testid="practice-empty">{t("practice.empty")}</div>
      ) : (
        <>
          <DrillList list={ownActive} shown={ownShown} data={data} />
          {ownActive.length && copiesActive.length && copiesShown.length ? <hr className="pr-sep" /> : null}
          <DrillList list={copiesActive} shown={copiesShown} data={data} />
          {archivedList.length ? (
            <section className="pr-archive">
              <button type="button" aria-expanded={archiveOpen} onClick={toggleArchive} data-testid="archive-toggle">
                {archiveOpen ? "▾" : "▸"} {t("practice.archiveHead")} ({archivedList.length})
              </button>
              {archiveOpen ? <DrillList list={archivedList} data={data} archived /> : null}
            </section>
          ) : null}
        </>
      )}
      {editor ? <DrillEditor drill={editor.drill} draft={editor.draft} onClose={() => setEditor(null)} /> : null}
      {community ? <CommunityDrills onClose={() => setCommunity(false)} /> : null}
    </main>
  );
}
