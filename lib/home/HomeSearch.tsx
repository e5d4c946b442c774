// The home page's one search box: characters, players and public pages while typing, arrows and
// Enter to pick, Escape to close the list (or leave the box), a press outside to close it.
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useNavigate } from "react-router";
import { characterLabel, japaneseName } from "../characters/rosters";
import { Icon } from "../frame/icons";
import type { RosterEntry } from "../framedata/types";
import { opponents } from "../store/opponents";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { homeSearch, searchEntries } from "./homeSearch";

export interface HomeSearchHandle {
  focusAndSelect(): void;
}

export interface HomeSearchProps {
  roster: readonly RosterEntry[];
  pages: ReadonlyArray<{ id: string; name: string }>;
  /** The id of the character being opened (its entry shows "…"), or null. */
  busy: string | null;
  onOpenCharacter(entry: RosterEntry): void;
  testid: string;
}

export const HomeSearch = forwardRef<HomeSearchHandle, HomeSearchProps>(function HomeSearch({ roster, pages, busy, onOpenCharacter, testid }, ref) {
  const t = useT();
  const lang = useLang();
  const navigate = useNavigate();
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);

  useImperativeHandle(ref, () => ({
    focusAndSelect() {
      input.current?.focus();
      input.current?.select();
    },
  }));

  const named = useMemo(() => roster.map((e) => ({ ...e, nameJa: e.nameJa || japaneseName(e.displayName) })), [roster]);
  // The store's players are read per query: the list is short-lived and typing is the only trigger.
  const result = useMemo(() => (open ? homeSearch(text, { roster: named, opponents: opponents(), pages }) : null), [open, text, named, pages]);
  const entries = useMemo(() => (result ? searchEntries(result) : []), [result]);
  useEffect(() => setSelected(0), [text]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (box.current && e.target instanceof Node && !box.current.contains(e.target)) setOpen(false);
    };
    document.addEventListener("pointerdown", onDown);
    return () => document.removeEventListener("pointerdown", onDown);
  }, [open]);

  const choose = (i: number) => {
    const entry = entries[i];
    if (!entry) return;
    if (entry.kind === "character") {
      onOpenCharacter(entry.character);
      return;
    }
    setOpen(false);
    navigate(entry.kind === "seeAll" ? entry.to : entry.hit.to);
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    const listShown = open && result !== null;
    if (e.key === "ArrowDown" && listShown) {
      e.preventDefault();
      setSelected((s) => (s + 1) % entries.length);
    } else if (e.key === "ArrowUp" && listShown) {
      e.preventDefault();
      setSelected((s) => (s - 1 + entries.length) % entries.length);
    } else if (e.key === "Enter" && listShown && !e.nativeEvent.isComposing) {
      e.preventDefault();
      choose(selected);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      if (listShown) setOpen(false);
      else input.current?.blur();
    }
  };

  const optionId = (i: number) => `${testid}-opt-${i}`;
  let at = -1;
  const option = (i: number) => ({
    id: optionId(i),
    role: "option" as const,
    "aria-selected": i === selected,
    className: i === selected ? "hm-opt hm-sel" : "hm-opt",
    onMouseEnter: () => setSelected(i),
    onMouseDown: (e: { preventDefault(): void }) => e.preventDefault(),
  });

  return (
    <div className="hm-search" ref={box} data-testid={testid}>
      <Icon name="search" size={14} />
      <input
        ref={input}
        type="search"
        value={text}
        placeholder={t("home.searchAll")}
        aria-label={t("home.searchAll")}
        role="combobox"
        aria-expanded={open && result !== null}
        aria-controls={`${testid}-list`}
        aria-activedescendant={open && result ? optionId(selected) : undefined}
        onChange={(e) => {
          setText(e.target.value);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        onKeyDown={onKey}
        data-testid="home-search-input"
      />
      <kbd className="hm-hint" aria-hidden="true">Ctrl + F</kbd>
      {open && result ? (
        <div className="hm-results" role="listbox" id={`${testid}-list`} data-testid="home-search-results">
          {result.characters.length ? <div className="hm-group">{t("search.chars")}</div> : null}
          {result.characters.map((c) => {
            const i = ++at;
            const opening = busy === c.id;
            return (
              <button key={"c" + c.id} type="button" {...option(i)} disabled={busy !== null} onClick={() => choose(i)} data-testid="home-search-char">
                <span>{opening ? "…" : characterLabel(c.displayName, lang)}</span>
                {lang === "ja" && c.nameJa && c.nameJa !== c.displayName ? <small>{c.nameJa}</small> : null}
              </button>
            );
          })}
          {result.players.length ? <div className="hm-group">{t("search.logs")}</div> : null}
          {result.players.map((p) => {
            const i = ++at;
            return (
              <button key={"p" + p.key} type="button" {...option(i)} onClick={() => choose(i)} data-testid="home-search-player">
                <span>{p.name}</span>
                {p.hasPage ? <Icon name="people" size={13} /> : null}
              </button>
            );
          })}
          {result.pages.length ? <div className="hm-group">{t("search.pages")}</div> : null}
          {result.pages.map((p) => {
            const i = ++at;
            return (
              <button key={"u" + p.id} type="button" {...option(i)} onClick={() => choose(i)} data-testid="home-search-page">
                <span>{p.name || t("mypage.toravelPage")}</span>
              </button>
            );
          })}
          {(() => {
            const i = ++at;
            return (
              <button type="button" {...option(i)} onClick={() => choose(i)} data-testid="home-search-all">
                <span>{fill(t("search.seeAll"), { q: text.trim() })}</span>
              </button>
            );
          })()}
        </div>
      ) : null}
    </div>
  );
});
