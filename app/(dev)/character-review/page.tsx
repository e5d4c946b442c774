// The character-overview review: lasting traits of each character, decided one by one on this device
// and handed over as a file.
import { useMemo, useState } from "react";
import { CurationPage, ToggleButton } from "../../../lib/curation/CurationKit";
import {
  ADDITIONS_KEY, additionsJson, addedId, candidatesOf, CATEGORIES, cleanWikiText, decide, finalText, grouped, newCandidate,
  progressOf, readAdditions, readDecisions, REVIEW_KEY, reviewExport, STATUSES, statusOf, stepCharacter, totals,
  type ReviewCandidate, type ReviewCategory, type ReviewCharacter, type ReviewDecision, type ReviewStatus,
} from "../../../lib/curation/characterReview";
import { reviewCharacters } from "../../../lib/curation/characterReviewData";
import { OutsideLink } from "../../../lib/frame/OutsideLink";

function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function store(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage full or refused: the change still holds for this visit
  }
}

const today = () => new Date().toISOString().slice(0, 10);

function download(name: string, text: string) {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

function Candidate({ c, ch, decisions, onDecide }: {
  c: ReviewCandidate;
  ch: ReviewCharacter;
  decisions: Readonly<Record<string, ReviewDecision>>;
  onDecide: (status: ReviewStatus, text?: string) => void;
}) {
  const status = statusOf(decisions, c.id);
  const links = c.sources.map((id) => ch.sources.find((s) => s.id === id)).filter((s) => s !== undefined);
  return (
    <li className="trvl-review-item" data-testid="review-item" data-status={status}>
      <div>{c.text}</div>
      {links.length > 0 && (
        <div className="trvl-curation-pale">
          {links.map((s) => (
            <span key={s.id} className="trvl-review-source">
              <OutsideLink href={s.href}>{s.label}</OutsideLink>
            </span>
          ))}
        </div>
      )}
      {c.added && <div className="trvl-curation-pale">監査画面で追加した候補</div>}
      {c.note && <div className="trvl-curation-pale">{c.note}</div>}
      {c.sources.includes("wavu") && ch.wavuOriginal && (
        <details>
          <summary>Wavu原文（キャラ紹介全体）</summary>
          <p className="trvl-review-original">{cleanWikiText(ch.wavuOriginal)}</p>
        </details>
      )}
      <div className="trvl-review-status" role="group" aria-label="判断">
        {STATUSES.map((s) => (
          <ToggleButton key={s.id} on={status === s.id} onClick={() => onDecide(s.id)}>{s.label}</ToggleButton>
        ))}
      </div>
      {status === "rewrite" && (
        <textarea
          className="trvl-review-text"
          aria-label="修正した文"
          value={finalText(c, decisions)}
          onChange={(e) => onDecide("rewrite", e.target.value)}
        />
      )}
    </li>
  );
}

export default function CharacterReviewPage() {
  const characters = useMemo(() => reviewCharacters(), []);
  const [decisions, setDecisions] = useState(() => readDecisions(stored(REVIEW_KEY)));
  const [additions, setAdditions] = useState(() => readAdditions(stored(ADDITIONS_KEY)));
  const [index, setIndex] = useState(0);
  const [category, setCategory] = useState<ReviewCategory>("core");
  const [draft, setDraft] = useState("");
  const ch = characters[index];
  const all = totals(characters, additions, decisions);
  const mine = progressOf(ch, additions, decisions);

  function onDecide(c: ReviewCandidate, status: ReviewStatus, text?: string) {
    const next = decide(decisions, c, status, text);
    setDecisions(next);
    store(REVIEW_KEY, JSON.stringify(next));
  }

  function add() {
    const id = addedId(ch.slug, globalThis.crypto?.randomUUID ? () => globalThis.crypto.randomUUID() : undefined, Date.now(), Math.random);
    const c = newCandidate(ch.slug, category, draft, id);
    if (!c) return;
    const next = [...additions, c];
    setAdditions(next);
    store(ADDITIONS_KEY, additionsJson(next));
    setDraft("");
  }

  return (
    <CurationPage
      title="キャラ特徴 候補監査"
      testId="curation-character-review"
      explain={
        <p>
          選ぶのは、キャラ単位で長く変わらない特徴だけです。個々の技の確定反撃、横移動の方向、連係の割り込み、フレームの数値は対象外です。判断はこの端末に保存され、「判断JSONを書き出す」で渡します。
        </p>
      }
    >
      <div className="trvl-curation-bar">
        <span className="trvl-curation-counts" data-testid="review-totals">
          未確認 {all.pending}　採用 {all.accepted}　修正 {all.rewrite}　不採用 {all.rejected}　全部 {all.all}
        </span>
        <button type="button" onClick={() => download(`character-insight-review-${today()}.json`, JSON.stringify(reviewExport(characters, additions, decisions, new Date()), null, 2))}>
          判断JSONを書き出す
        </button>
      </div>
      <div className="trvl-curation-bar">
        <button type="button" aria-label="前のキャラ" onClick={() => setIndex((i) => stepCharacter(i, -1, characters.length))}>←</button>
        <select value={index} onChange={(e) => setIndex(Number(e.target.value))} aria-label="キャラ" data-testid="review-character">
          {characters.map((c, i) => {
            const p = progressOf(c, additions, decisions);
            return (
              <option key={c.slug} value={i}>{`${c.rosterName}　${p.done}/${p.total}`}</option>
            );
          })}
        </select>
        <button type="button" aria-label="次のキャラ" onClick={() => setIndex((i) => stepCharacter(i, 1, characters.length))}>→</button>
        <span className="trvl-curation-pale" data-testid="review-progress">
          {mine.done}/{mine.total} 確認済み　{index + 1}/{characters.length}キャラ
        </span>
      </div>
      <h2 className="trvl-review-name" data-testid="review-name">{ch.rosterName}</h2>
      <div className="trvl-curation-pale trvl-review-sources">
        {ch.sources.map((s) => (
          <span key={s.id} className="trvl-review-source">
            <OutsideLink href={s.href}>{s.label}</OutsideLink>
          </span>
        ))}
      </div>
      {grouped(candidatesOf(ch, additions)).map((g) => (
        <section key={g.id} className="trvl-review-group">
          <h3>{g.label}</h3>
          <ul>
            {g.items.map((c) => (
              <Candidate key={c.id} c={c} ch={ch} decisions={decisions} onDecide={(s, t) => onDecide(c, s, t)} />
            ))}
          </ul>
        </section>
      ))}
      <section className="trvl-review-add">
        <h3>{ch.rosterName}に候補を追加</h3>
        <div className="trvl-curation-bar">
          <select value={category} onChange={(e) => setCategory(e.target.value as ReviewCategory)} aria-label="分類">
            {CATEGORIES.map((c) => (
              <option key={c.id} value={c.id}>{c.label}</option>
            ))}
          </select>
          <input
            className="trvl-curation-filter"
            type="text"
            value={draft}
            placeholder="例：横に弱い牽制技が多い"
            aria-label="候補の文"
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.nativeEvent.isComposing) add();
            }}
            data-testid="review-draft"
          />
          <button type="button" disabled={!draft.trim()} onClick={add}>追加</button>
        </div>
      </section>
    </CurationPage>
  );
}
