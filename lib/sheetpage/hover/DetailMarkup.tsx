// Move-detail markup drawn as the card shows it: chips, glyph runs, bracket groups, conditions and
// move links, fragment by fragment.

import { Fragment } from "react";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import { condLabel, condTip, tokenizeDetail, type DetailToken } from "../../framedata/commandNotation";
import { stanceLabel, stanceName, stanceEnglishName } from "../../framedata/stanceGlossary";
import { fill, lookupText, type Lang } from "../../texts/texts";
import { detailFragments, fragmentPieces, GLYPH_RUN_MAX, type DetailPiece } from "./rules";

function stanceWord(code: string, charId: string | null, lang: Lang): string {
  const ja = stanceName(code, charId);
  if (lang === "ja") return ja ?? code;
  return (ja ? stanceEnglishName(ja) : null) ?? ja ?? code;
}

function Chip({ token, charId, lang }: { token: DetailToken; charId: string | null; lang: Lang }) {
  switch (token.kind) {
    case "stance":
      return <span className="fd-chip fd-chip-stance" title={stanceLabel(token.text, charId, lang)}>{token.text}</span>;
    case "cancelstance":
      return (
        <span className="fd-chip fd-chip-stance" title={fill(lookupText("hover.cancelInto", lang), { stance: stanceWord(token.text, charId, lang) })}>
          c{token.text}
        </span>
      );
    case "cancelonly":
      return <span className="fd-chip">{lookupText("hover.chipCancel", lang)}</span>;
    case "throwbreak":
      return <span className="fd-chip" title={lookupText("hover.throwBreakTip", lang)}>{lookupText("hover.chipThrowBreak", lang)}</span>;
    case "powerup":
      return <span className="fd-chip" title={lookupText("hover.powerUpTip", lang)}>{lookupText("hover.chipPowerUp", lang)}</span>;
    case "extension":
      return <span className="fd-chip" title={lookupText("hover.extensionTip", lang)}>{lookupText("hover.chipExtension", lang)}</span>;
    default:
      return null;
  }
}

function Run({ keys, charId }: { keys: DetailToken[]; charId: string | null }) {
  if (keys.length <= GLYPH_RUN_MAX) return <CommandGlyphs cmd={keys.map((k) => k.text).join(",")} size={14} charId={charId} />;
  return (
    <span className="mh-keys">
      {keys.map((k, i) => (
        <span key={i} className={k.kind === "hold" ? "mh-key mh-key-held" : "mh-key"}>{k.text}</span>
      ))}
    </span>
  );
}

function Piece({ p, charId, lang }: { p: DetailPiece; charId: string | null; lang: Lang }) {
  switch (p.kind) {
    case "chip":
      return <Chip token={p.token} charId={charId} lang={lang} />;
    case "glyphs":
      return <Run keys={p.keys} charId={charId} />;
    case "group":
      return (
        <span className="mh-group">
          (
          {p.runs.map((r, i) => (
            <Fragment key={i}>
              {i > 0 ? <span className="fd-sep">,</span> : null}
              <Run keys={r} charId={charId} />
            </Fragment>
          ))}
          )
        </span>
      );
    case "cond":
      return <span className="fd-chip mh-cond" title={condTip(p.code, lang)}>{condLabel(p.code, lang)}</span>;
    case "movelink":
      return <span className="mh-movelink" title={fill(lookupText("hover.transitionTo", lang), { stance: p.name })}>→ {p.name}</span>;
    case "note":
      return <span className="mh-note">({p.text})</span>;
    case "icon":
      return <span className="mh-icon">[{p.text}]</span>;
    case "text":
      return <span>{p.text}</span>;
  }
}

/** One line per fragment of the markup; nothing at all for empty markup. */
export function DetailMarkup({ markup, charId, lang, testId }: { markup: string; charId: string | null; lang: Lang; testId?: string }) {
  const fragments = detailFragments(markup);
  if (!fragments.length) return null;
  return (
    <div className="mh-detail" data-testid={testId}>
      {fragments.map((f, i) => {
        const pieces = fragmentPieces(f, tokenizeDetail(f));
        if (!pieces.length) return null;
        return (
          <div key={i} className="mh-fragment">
            {pieces.map((p, k) => (
              <Piece key={k} p={p} charId={charId} lang={lang} />
            ))}
          </div>
        );
      })}
    </div>
  );
}
