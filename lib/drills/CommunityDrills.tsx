// The community drills dialog: other users' drills (50 at most, newest first) filtered by the two
// characters and a move, each adopted or undone with its check box.
import { useCallback, useEffect, useState } from "react";
import { ConfirmDialog } from "../frame/ConfirmDialog";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { showToast } from "../frame/toast";
import { useModal } from "../frame/useModal";
import { communityEnv } from "../community/env";
import { feedNames, invalidateUnread, watchUnreadTotal } from "../community/feeds";
import { feedItemOf, type FeedItem } from "../community/rows";
import { ensureFeedNames } from "../community/pages/names";
import { openReport } from "../community/pages/FeedPage";
import { characterLabel } from "../characters/rosters";
import { useRoster } from "../framedata/useMoves";
import { currentGameId } from "../game/gameBuild";
import { MoveRefHover } from "../sheetpage/hover/MoveRefHover";
import { RefTextView } from "../moveref/pages/RefTextEditor";
import type { MoveRef } from "../moveref/refText";
import { categoryNameKey } from "../practice/drills";
import { countText, fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { adoptDrill, adoptedDrillIds, copyHasChecks, unadoptDrill } from "./adoption";
import { useDrillData } from "./parts";

export const COMMUNITY_LIMIT = 50;

type Load = { state: "loading" | "updating" | "ready" | "failed"; items: FeedItem[] };

export function CommunityDrills({ move, onClose }: { move?: { id: string; name: string }; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const roster = useRoster();
  const data = useDrillData();
  const [your, setYour] = useState("");
  const [opp, setOpp] = useState("");
  const [moveFilter, setMoveFilter] = useState(move ?? null);
  const [load, setLoad] = useState<Load>({ state: "loading", items: [] });
  const [asking, setAsking] = useState<FeedItem | null>(null);
  const [tick, setTick] = useState(0);
  const modal = useModal({ onEscape: () => (onClose(), true), escapeActive: !asking });
  // The dialog also opens from a move card, outside any page: its chips have a move hover of their own.
  const [rootEl, setRootEl] = useState<HTMLElement | null>(null);

  const reload = useCallback(() => setTick((n) => n + 1), []);
  // The list follows every change of the community data (an adoption here or on another page).
  useEffect(() => watchUnreadTotal(undefined, () => reload()), [reload]);

  useEffect(() => {
    let live = true;
    setLoad((l) => ({ state: l.items.length ? "updating" : "loading", items: l.items }));
    void (async () => {
      await ensureFeedNames();
      const env = communityEnv();
      const client = env.configured() ? await env.client() : null;
      if (!client) throw new Error("community not configured");
      const params: Record<string, unknown> = { p_lang: env.lang(), p_limit: COMMUNITY_LIMIT, p_translation_version: 1 };
      if (your) params.p_your_char_id = your;
      if (opp) params.p_char_id = opp;
      if (moveFilter) params.p_wavu_id = moveFilter.id;
      const { data: rows, error } = await client.rpc("community_practice_items", params);
      if (error) throw error;
      const items = (Array.isArray(rows) ? rows : []).map((r) => feedItemOf("practice", r, feedNames(), env.lang())).filter((x): x is FeedItem => !!x);
      if (live) setLoad({ state: "ready", items });
    })().catch(() => live && setLoad({ state: "failed", items: [] }));
    return () => {
      live = false;
    };
  }, [your, opp, moveFilter, tick]);

  const adopted = adoptedDrillIds(data.drills);
  const toggle = async (item: FeedItem) => {
    if (!adopted.has(item.id)) {
      const r = await adoptDrill(item);
      showToast(t(r.outcome === "counted-failed" ? "pmpage.countFailed" : "cp.adoptedToast"));
      invalidateUnread();
      return;
    }
    if (copyHasChecks(item.id)) {
      setAsking(item);
      return;
    }
    await unadoptDrill(item.id);
    showToast(t("cp.unadoptedToast"));
    invalidateUnread();
  };

  const filtered = !!(your || opp || moveFilter);
  const game = currentGameId();
  const rosterOptions = (roster ?? []).map((r) => <option key={r.id} value={r.id}>{characterLabel(r.displayName, lang)}</option>);
  const countLabel = load.items.length >= COMMUNITY_LIMIT ? "50+" : String(load.items.length);

  return (
    <ModalOverlay onBackdrop={onClose} data-trvl-keymodal="community-drills">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("practice.community")} style={{ padding: 0, width: "min(760px, 100%)" }}>
        <div className="pr-dialog" data-testid="community-drills" ref={setRootEl}>
          <MoveRefHover root={rootEl} />
          <div className="pr-dialoghead">
            <h2>{t("practice.community")}</h2>
            <button type="button" className="pr-btn pr-right" onClick={onClose} data-testid="community-close">{t("cp.closeEsc")}</button>
          </div>
          <div className="pr-muted">{t("practice.communityHint")}</div>
          <div className="pr-filters">
            <span>{t("practice.filterLabel")}</span>
            <label>
              {t("practice.charYour")}{" "}
              <select value={your} onChange={(e) => setYour(e.target.value)} data-testid="filter-your">
                <option value="">{t("cp.filterAll")}</option>
                {rosterOptions}
              </select>
            </label>
            <label>
              {t("practice.charOpp")}{" "}
              <select value={opp} onChange={(e) => setOpp(e.target.value)} data-testid="filter-opp">
                <option value="">{t("cp.filterAll")}</option>
                {rosterOptions}
              </select>
            </label>
            {your || opp ? <button type="button" className="pr-btn" onClick={() => { setYour(""); setOpp(""); }}>{t("cp.clearFilter")}</button> : null}
            {moveFilter ? (
              <span className="pr-chip">
                {t("practice.filterMove")}: {moveFilter.name}{" "}
                <button type="button" className="pr-btn" onClick={() => setMoveFilter(null)}>{t("practice.filterClear")}</button>
              </span>
            ) : null}
            <span className="pr-right pr-muted" data-testid="community-count">{fill(t("practice.filterCount"), { n: countLabel })}</span>
          </div>
          {load.state === "loading" ? <div className="pr-muted">{t("cp.loading")}</div> : load.state === "updating" ? <div className="pr-muted">{t("cp.updating")}</div> : null}
          {load.state === "failed" ? (
            <div className="pr-empty" data-testid="community-failed">{t("practice.communityFailed")}</div>
          ) : load.state !== "loading" && !load.items.length ? (
            <div className="pr-empty" data-testid="community-empty">{t(filtered ? "practice.communityNoMatch" : "practice.communityEmpty")}</div>
          ) : (
            <div>
              {load.items.map((item) => {
                const on = adopted.has(item.id);
                const count = item.adoptCount + (on && !item.serverAdopted ? 1 : 0);
                const tip = countText(count, on ? "adopt.byWithYou" : "adopt.by", on ? "adopt.byWithYouOne" : "adopt.byOne", lang);
                const refs = item.refs as MoveRef[];
                return (
                  <div key={item.id} className="pr-crow" data-testid="community-row">
                    <input type="checkbox" checked={on} title={t(on ? "cp.unadoptTip" : "cp.adoptTip")} aria-label={t(on ? "cp.unadoptTip" : "cp.adoptTip")} onChange={() => void toggle(item)} data-testid="community-adopt" />
                    <div className="pr-main">
                      <strong><RefTextView value={{ text: item.name ?? "", refs }} style={{ display: "inline" }} /></strong>
                      {item.memo ? <div className="pr-memo pr-clamp"><RefTextView value={{ text: item.memo, refs }} /></div> : null}
                      <div className="pr-cmeta">
                        {item.yourCharId ? <span className="pr-chip your">{characterLabel(feedNames().charName(item.yourCharId) ?? item.yourCharId, lang)}</span> : null}
                        {item.charId ? <span className="pr-chip opp">vs {characterLabel(item.charName ?? item.charId, lang)}</span> : null}
                        {item.label ? <span className="pr-chip label">{t(categoryNameKey(item.label, game))}</span> : null}
                        {item.author ? <span>{item.author}</span> : null}
                        <span title={tip} aria-label={tip}>✓{count}</span>
                      </div>
                    </div>
                    <button type="button" className="pr-btn" title={t("tip.report")} aria-label={t("tip.report")} onClick={() => openReport("practice", item, item.charId, `${item.name ?? ""}\n${item.memo ?? ""}`, t("tip.report"))}>⚑</button>
                  </div>
                );
              })}
            </div>
          )}
        </div>
        {asking ? (
          <ConfirmDialog
            title={t("practice.unadoptTitle")}
            message={t("practice.unadoptBody")}
            confirmLabel={t("practice.unadopt")}
            danger
            onCancel={() => setAsking(null)}
            onConfirm={() => {
              const item = asking;
              setAsking(null);
              void unadoptDrill(item.id).then(() => {
                showToast(t("cp.unadoptedToast"));
                invalidateUnread();
              });
            }}
          />
        ) : null}
      </ModalPanel>
    </ModalOverlay>
  );
}
