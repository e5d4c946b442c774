// The chips above every move list: the command pad, hit levels, flags, sorts and sidestep levels.
import { useEffect, useState, useSyncExternalStore } from "react";
import { patchSettings, readSettings, subscribeStore } from "../store/localStore";
import { lookupText, tagLabel, type Lang } from "../texts/texts";
import { useLang, useNotation } from "../texts/useTexts";
import { Arrow, ButtonPad } from "./CommandGlyphs";
import { isSf6Data } from "./dataSource";
import { flagWords, type MoveFilter } from "./search";
import { nextStepFilter, stepFilterLabel } from "./sidestep";

export const NARROW_WIDTH = 560;

export function flagLabel(flag: string, lang: Lang): string {
  switch (flag) {
    case "multi": case "single": case "plus": case "stance": case "buff": case "inv":
      return lookupText(`palette.${flag}`, lang);
    case "ws": return "WS";
    case "fc": return "FC";
    case "ss": return "SS";
    case "armor": return tagLabel("s6armor", lang);
    case "proj": return tagLabel("s6proj", lang);
    default: return tagLabel(flag, lang);
  }
}

/** Sort chips cycle none → ascending → descending → none; choosing one clears the other. */
export function nextSort(f: Pick<MoveFilter, "sortKey" | "sortDir">, key: "su" | "blk"): Pick<MoveFilter, "sortKey" | "sortDir"> {
  if (f.sortKey !== key || f.sortDir === null) return { sortKey: key, sortDir: "asc" };
  if (f.sortDir === "asc") return { sortKey: key, sortDir: "desc" };
  return { sortKey: null, sortDir: null };
}

export function useNarrow(width = NARROW_WIDTH): boolean {
  const get = () => typeof window !== "undefined" && window.innerWidth <= width;
  const [narrow, setNarrow] = useState(get);
  useEffect(() => {
    const on = () => setNarrow(get());
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  });
  return narrow;
}

export function useSf6Controls(): "classic" | "modern" {
  return useSyncExternalStore(subscribeStore, () => (readSettings().sf6Controls === "modern" ? "modern" : "classic"), () => "classic");
}

const T8_DIRS: ReadonlyArray<[string, string]> = [
  ["f", "6"], ["df", "3"], ["d", "2"], ["db", "1"], ["b", "4"], ["ub", "7"], ["u", "8"], ["uf", "9"], ["n", "5"],
];
const T8_BUTTONS: ReadonlyArray<[number[], string, string]> = [
  [[1], "1", "LP"], [[2], "2", "RP"], [[3], "3", "LK"], [[4], "4", "RK"], [[1, 2], "1+2", "WP"], [[3, 4], "3+4", "WK"],
  [[1, 4], "1+4", "LPRK"], [[2, 3], "2+3", "RPLK"],
];
const SF6_DIRS: ReadonlyArray<[string, string]> = [
  ["6", "→"], ["3", "↘"], ["2", "↓"], ["1", "↙"], ["4", "←"], ["7", "↖"], ["8", "↑"], ["9", "↗"], ["5", "N"],
];
const SF6_CLASSIC = ["LP", "MP", "HP", "LK", "MK", "HK", "P", "K"];
const SF6_MODERN = ["L", "M", "H", "SP", "AUTO", "DI", "DP"];
const jaButton = (b: string) => b.replace(/^L(?=[PK])/, "弱").replace(/^M(?=[PK])/, "中").replace(/^H(?=[PK])/, "強");
const jaModern = (b: string) => ({ L: "弱", M: "中", H: "強" })[b as "L"] ?? b;

function CommandPad({ onPress, lang }: { onPress: (text: string) => void; lang: Lang }) {
  const notation = useNotation();
  const controls = useSf6Controls();
  if (isSf6Data()) {
    const buttons = controls === "modern" ? SF6_MODERN : SF6_CLASSIC;
    return (
      <div className="fd-pad" data-testid="command-pad">
        {SF6_DIRS.map(([digit, arrow]) => (
          <button key={digit} type="button" className="fd-padkey" onClick={() => onPress(digit)} title={digit}>{arrow}</button>
        ))}
        <span className="fd-padsep" />
        {buttons.map((b) => (
          <button key={b} type="button" className="fd-padkey" onClick={() => onPress(b)}>
            {lang === "ja" ? (controls === "modern" ? jaModern(b) : jaButton(b)) : b}
          </button>
        ))}
        <span className="fd-padsep" />
        {(["classic", "modern"] as const).map((c) => (
          <button
            key={c}
            type="button"
            className="fd-fchip"
            aria-pressed={controls === c}
            onClick={() => patchSettings({ sf6Controls: c })}
          >
            {lookupText(c === "classic" ? "settings.sf6ControlsClassic" : "settings.sf6ControlsModern", lang)}
          </button>
        ))}
      </div>
    );
  }
  const tenkey = notation === "tenkey";
  return (
    <div className="fd-pad" data-testid="command-pad">
      {T8_DIRS.map(([dir, digit]) => (
        <button key={dir} type="button" className="fd-padkey" aria-label={tenkey ? digit : dir} onClick={() => onPress(tenkey ? digit : dir)}>
          <Arrow dir={dir} held={false} size={16} />
        </button>
      ))}
      <span className="fd-padsep" />
      {T8_BUTTONS.map(([buttons, std, tk]) => (
        <button key={std} type="button" className="fd-padkey" aria-label={tenkey ? tk : std} onClick={() => onPress(tenkey ? tk : std)}>
          <ButtonPad buttons={buttons} size={20} />
        </button>
      ))}
    </div>
  );
}

export interface MoveFilterBarProps {
  filter: MoveFilter;
  onChange: (next: MoveFilter) => void;
  /** Appends a command-pad press to the query. */
  onPadText?: (text: string) => void;
}

export function MoveFilterBar({ filter, onChange, onPadText }: MoveFilterBarProps) {
  const lang = useLang();
  const narrow = useNarrow();
  const [showAll, setShowAll] = useState(false);
  const padOpen = useSyncExternalStore(subscribeStore, () => readSettings().paletteCmdPad === true, () => false);
  const sf6 = isSf6Data();
  const toggleSet = (set: Set<string>, v: string) => {
    const next = new Set(set);
    if (next.has(v)) next.delete(v);
    else next.add(v);
    return next;
  };
  const compact = narrow && !showAll;
  const keep = (on: boolean) => !compact || on;

  const levels = (["h", "m", "l"] as const).map((l) => ({ l, on: filter.lvls.has(l) }));
  const flags = flagWords().map((f) => ({ f, on: filter.flags.has(f) }));
  const sortChip = (key: "su" | "blk") => {
    const on = filter.sortKey === key && filter.sortDir !== null;
    const arrow = on ? (filter.sortDir === "asc" ? " ↑" : " ↓") : "";
    return keep(on) ? (
      <button
        key={key}
        type="button"
        className="fd-fchip"
        aria-pressed={on}
        data-testid={`sort-${key}`}
        onClick={() => onChange({ ...filter, ...nextSort(filter, key) })}
      >
        {lookupText(key === "su" ? "framedata.sortSu" : "framedata.sortBlk", lang) + arrow}
      </button>
    ) : null;
  };
  const stepChip = (side: "l" | "r") => {
    const v = side === "l" ? filter.stepL : filter.stepR;
    return keep(v !== null) ? (
      <button
        key={side}
        type="button"
        className="fd-fchip"
        aria-pressed={v !== null}
        data-step={v ?? undefined}
        data-testid={`step-${side}`}
        title={lookupText(side === "l" ? "stepchip.tipL" : "stepchip.tipR", lang)}
        onClick={() => onChange({ ...filter, [side === "l" ? "stepL" : "stepR"]: nextStepFilter(v) })}
      >
        {stepFilterLabel(v, side, lang)}
      </button>
    ) : null;
  };
  return (
    <div className="fd-filterbar" data-testid="filter-bar">
      <div className="fd-chiprow" data-chiprow="tools">
        <button
          type="button"
          className="fd-fchip"
          aria-pressed={padOpen}
          data-testid="pad-toggle"
          onClick={() => patchSettings({ paletteCmdPad: !padOpen })}
        >
          {lookupText("framedata.cmdPad", lang)}
        </button>
        {narrow ? (
          <button type="button" className="fd-fchip" aria-pressed={showAll} aria-expanded={showAll} data-testid="filters-toggle" onClick={() => setShowAll(!showAll)}>
            {lookupText("framedata.filters", lang)}
          </button>
        ) : null}
        {compact ? levels.filter((x) => x.on).map(({ l }) => levelChip(l)) : null}
        {compact ? flags.filter((x) => x.on).map(({ f }) => flagChip(f)) : null}
        {compact ? [sortChip("su"), sortChip("blk"), ...(sf6 ? [] : [stepChip("l"), stepChip("r")])] : null}
      </div>
      {padOpen ? <CommandPad lang={lang} onPress={(t) => onPadText?.(t)} /> : null}
      {!compact ? (
        <>
          <div className="fd-chiprow" data-chiprow="levels">
            {levels.map(({ l }) => levelChip(l))}
            {sortChip("su")}
            {sortChip("blk")}
            {!sf6 ? stepChip("l") : null}
            {!sf6 ? stepChip("r") : null}
          </div>
          <div className="fd-chiprow" data-chiprow="flags">
            {flags.map(({ f }) => flagChip(f))}
          </div>
        </>
      ) : null}
    </div>
  );

  function levelChip(l: "h" | "m" | "l") {
    const on = filter.lvls.has(l);
    return (
      <button
        key={`lvl-${l}`}
        type="button"
        className="fd-fchip"
        aria-pressed={on}
        data-testid={`lvl-${l}`}
        onClick={() => onChange({ ...filter, lvls: toggleSet(filter.lvls, l) })}
      >
        {lookupText(l === "h" ? "palette.high" : l === "m" ? "palette.mid" : "palette.low", lang)}
      </button>
    );
  }

  function flagChip(f: string) {
    const on = filter.flags.has(f);
    return (
      <button
        key={`flag-${f}`}
        type="button"
        className="fd-fchip"
        aria-pressed={on}
        data-testid={`flag-${f}`}
        onClick={() => onChange({ ...filter, flags: toggleSet(filter.flags, f) })}
      >
        {flagLabel(f, lang)}
      </button>
    );
  }
}
