import { useEffect, useMemo, useState } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import type { Sheet } from "../store/sheets";
import { getSheets } from "../sheets/sheetStore";
import { resolvePair, type ResolvedPair } from "../sheets/pair";
import { displayCardLabel } from "../sheets/labels";
import { characterDisplay } from "../characters/localCharacters";
import { useLang, useT } from "../texts/useTexts";
import { cardsOfTab, lineText, linesOf, pairRequestOf, sheetHref, type SheetTab } from "./sheetQuery";
import "./sheetpage.css";

/** The sheet page: the own/opponent tabs, the plan/moves tabs and the card grid of the shown sheet. */
export function SheetShell() {
  const t = useT();
  const lang = useLang();
  const { search } = useLocation();
  const navigate = useNavigate();
  const req = useMemo(() => pairRequestOf(search), [search]);
  const [sheets, setSheets] = useState<Sheet[] | null>(null);
  const [tab, setTab] = useState<SheetTab>("plan");

  useEffect(() => {
    let live = true;
    getSheets().then((s) => live && setSheets(s), () => live && setSheets([]));
    return () => {
      live = false;
    };
  }, []);

  const pair: ResolvedPair | null = useMemo(() => (sheets ? resolvePair(req, sheets) : null), [req, sheets]);

  if (!pair) return <main className="sp-page" data-testid="sheet-loading" />;
  if (pair.notFound || !pair.oppSheet || !pair.yourSheet) {
    return (
      <main className="sp-page" data-testid="sheet-not-found">
        <p className="sp-empty">{t("sheetpage.notFound")}</p>
        <Link to="/characters">{t("sheetpage.backToList")}</Link>
      </main>
    );
  }
  const role = pair.activeRole;
  const shown = role === "your" ? pair.yourSheet : pair.oppSheet;
  const cards = cardsOfTab(shown, tab);
  const go = (r: "your" | "opponent") => navigate(sheetHref(pair.yourSheet!.id, pair.oppSheet!.id, r), { replace: true });

  return (
    <main className="sp-page" data-testid="sheet-page">
      <div className="sp-roles" role="tablist" aria-label={t("sheetpage.roles")}>
        {(["your", "opponent"] as const).map((r) => {
          const s = r === "your" ? pair.yourSheet! : pair.oppSheet!;
          return (
            <button
              key={r}
              role="tab"
              aria-selected={role === r}
              className={`sp-role${role === r ? " is-on" : ""}`}
              data-testid={`sheet-role-${r}`}
              onClick={() => go(r)}
            >
              <span className="sp-role-kind">{t(r === "your" ? "sheetpage.yourSide" : "sheetpage.oppSide")}</span>
              <span className="sp-role-name">{characterDisplay(s.characterId, lang)}</span>
            </button>
          );
        })}
      </div>
      <div className="sp-tabs" role="tablist">
        {(["plan", "moves"] as const).map((k) => (
          <button key={k} role="tab" aria-selected={tab === k} className={`sp-tab${tab === k ? " is-on" : ""}`} data-testid={`sheet-tab-${k}`} onClick={() => setTab(k)}>
            {t(k === "plan" ? "sheetpage.tabPlan" : "sheetpage.tabMoves")}
          </button>
        ))}
      </div>
      {cards.length === 0 ? <p className="sp-empty" data-testid="sheet-no-cards">{t("sheetpage.noCards")}</p> : null}
      <div className="sp-grid" data-testid="sheet-grid">
        {cards.map((c) => (
          <section key={c.id} className="sp-card" data-testid="sheet-card">
            <h3 className="sp-card-label">{displayCardLabel(c.label ?? "", lang) || t("sheetpage.untitled")}</h3>
            <ul className="sp-lines">
              {linesOf(c).map((l) => {
                const { cmd, text } = lineText(l);
                return (
                  <li key={l.id} className="sp-line">
                    {cmd ? <span className="sp-cmd">{cmd}</span> : null}
                    {text ? <span className="sp-text">{text}</span> : null}
                  </li>
                );
              })}
            </ul>
          </section>
        ))}
      </div>
    </main>
  );
}
