// The /u page: `/u/?id=<TEKKEN id>` shows a player's public page (one's own as a preview from the
// statistics of this device), `/u/` edits one's own. Everything another player wrote is shown as
// text; links leave only for http(s) addresses; ids travel encoded.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Link, Navigate, useLocation } from "react-router";
import { useSignInState } from "../../account/signInState";
import { isTekken8 } from "../../game/gameBuild";
import { OutsideLink } from "../../frame/OutsideLink";
import { fetchRegisteredTekkenId, formatTekkenId, normalizeTekkenId, registeredName, registeredTekkenId, WAVU_SITE } from "../../imports/resultsImport";
import { WavuCredit } from "../../log/WavuCredit";
import { makerAddress } from "../../game/addresses";
import { openFeedbackDialog } from "../../telemetry/feedback";
import { addDays, dateKey } from "../../playtime/stats";
import { LOCALE_TAGS, fill, type Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import type { PublicPageIndexEntry } from "../../webapi/webApi";
import {
  BIO_MAX,
  DISCORD_TYPED_MAX,
  NOTE_BODY_MAX,
  NOTE_TITLE_MAX,
  X_TYPED_MAX,
  buildOwnStats,
  fetchPublicPage,
  noteCutoffKey,
  publicPageIndex,
  readDayNotes,
  readOwnPublicPage,
  saveOwnPublicPage,
  storedPublicPageIndex,
  type DayNote,
  type OwnPageRow,
} from "../publicPages";
import { MATCHUP_MIN, readPublicStats, type DayStat, type MonthSummary, type PublicStats } from "../publicStats";
import { QrDialog } from "./QrDialog";
import "./publicPage.css";

type T = (key: string) => string;

/** What both modes show: the profile and the statistics. */
interface PageView {
  id: string;
  name: string | null;
  bio: string | null;
  x: string | null;
  discord: string | null;
  notes: Record<string, DayNote>;
  stats: PublicStats | null;
}

// ---- the form's rules ----

/** X handle as stored: trimmed, without a leading at-sign; valid when 0-15 of A-Z a-z 0-9 _. */
export function cleanXHandle(typed: string): { value: string; valid: boolean } {
  const value = typed.trim().replace(/^@/, "");
  return { value, valid: /^[A-Za-z0-9_]{0,15}$/.test(value) };
}

/** Discord name as stored: trimmed, without a leading at-sign, lower-cased; valid when 0-32 of a-z 0-9 _ . */
export function cleanDiscord(typed: string): { value: string; valid: boolean } {
  const value = typed.trim().replace(/^@/, "").toLowerCase();
  return { value, valid: /^[a-z0-9_.]{0,32}$/.test(value) };
}

const charCount = (s: string) => [...s].length;

// ---- formatting ----

const MINUS = "\u2212";

export function signed(n: number, lang: Lang): string {
  if (n === 0) return "±0";
  const abs = Math.abs(n).toLocaleString(LOCALE_TAGS[lang]);
  return n > 0 ? "+" + abs : MINUS + abs;
}

export function playMinutesText(minutes: number): string {
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, "0")}m`;
  return `${minutes}m`;
}

function monthName(month: string, lang: Lang): string {
  const [y, m] = month.split("-").map(Number);
  return new Date(y, m - 1, 1).toLocaleDateString(LOCALE_TAGS[lang], { year: "numeric", month: "long" });
}

function dayLabel(key: string, lang: Lang): string {
  const [y, m, d] = key.split("-").map(Number);
  return new Date(y, m - 1, d).toLocaleDateString(LOCALE_TAGS[lang], { month: "short", day: "numeric", weekday: "short" });
}

const pct = (w: number, n: number) => (n > 0 ? Math.round((100 * w) / n) : 0);

/** The page's public address on the product's web application, or null when the build has none. */
function publicAddress(id: string): string | null {
  const site = makerAddress("site").replace(/\/+$/, "");
  return site ? `${site}/u/?id=${encodeURIComponent(id)}` : null;
}

const publicPath = (id: string) => `/u/?id=${encodeURIComponent(id)}`;

// ---- the page ----

export function PublicPlayerPage() {
  const { search } = useLocation();
  const id = new URLSearchParams(search).get("id");
  if (!isTekken8()) return <Navigate to="/" replace />;
  return id !== null && id !== "" ? <ViewPage key={id} id={id} /> : <OwnPage />;
}

function useOwnId(): { uid: string | null; id: string | null | undefined } {
  const sign = useSignInState();
  const uid = sign.realAccount ? sign.userId : null;
  const [id, setId] = useState<string | null | undefined>(() => (uid ? registeredTekkenId(uid) : undefined));
  useEffect(() => {
    if (sign.state === "unknown") return;
    if (!uid) return setId(null);
    const have = registeredTekkenId(uid);
    if (have !== undefined) return setId(have);
    let live = true;
    void fetchRegisteredTekkenId().then((v) => live && setId(v ?? null));
    return () => {
      live = false;
    };
  }, [uid, sign.state]);
  return { uid, id: sign.state === "unknown" ? undefined : uid ? id : null };
}

function useIndex(): PublicPageIndexEntry[] {
  const [list, setList] = useState(storedPublicPageIndex);
  useEffect(() => {
    let live = true;
    void publicPageIndex().then((l) => live && setList(l));
    return () => {
      live = false;
    };
  }, []);
  return list;
}

type ViewState = { kind: "loading" } | { kind: "page"; view: PageView; preview: boolean } | { kind: "notFound"; own: boolean } | { kind: "loadFail" };

function ViewPage({ id }: { id: string }) {
  const t = useT();
  const own = useOwnId();
  const [state, setState] = useState<ViewState>({ kind: "loading" });
  const ownMatch = own.id && normalizeTekkenId(id)?.toUpperCase() === own.id.toUpperCase();

  useEffect(() => {
    if (own.id === undefined) return;
    let live = true;
    setState({ kind: "loading" });
    if (ownMatch && own.uid) {
      void readOwnPublicPage().then((row) => {
        if (!live) return;
        if (row === undefined) return setState({ kind: "loadFail" });
        if (!row || !row.is_public) return setState({ kind: "notFound", own: true });
        setState({ kind: "page", preview: true, view: ownView(own.id!, row, own.uid!) });
      });
    } else {
      void fetchPublicPage(id).then((page) => {
        if (!live) return;
        if (page === null) return setState({ kind: "notFound", own: false });
        if (page === undefined) return setState({ kind: "loadFail" });
        setState({
          kind: "page",
          preview: false,
          view: { id: page.id, name: page.name, bio: page.bio, x: page.x_handle, discord: page.discord, notes: readDayNotes(page.day_notes), stats: readPublicStats(page.stats) },
        });
      });
    }
    return () => {
      live = false;
    };
  }, [id, own.id, own.uid, ownMatch]);

  if (state.kind === "loading") return <Shell title={t("mypage.titleOwn")} busy>{<p className="pp-muted">{t("mypage.loading")}</p>}</Shell>;
  if (state.kind === "notFound" || state.kind === "loadFail") {
    return (
      <Shell title={formatTekkenId(id)}>
        <p className="pp-notice" role="status" data-testid="pp-message">
          {t(state.kind === "notFound" ? "mypage.notFound" : "mypage.loadFail")}
        </p>
        {state.kind === "notFound" && state.own ? (
          <Link className="pp-link" to="/u/">
            {t("mypage.backToEdit")}
          </Link>
        ) : null}
      </Shell>
    );
  }
  const { view, preview } = state;
  return (
    <Shell title={fill(t("mypage.title"), { name: view.name || formatTekkenId(view.id) })}>
      {preview ? (
        <p className="pp-notice" role="status" data-testid="pp-preview">
          {t("mypage.previewPublic")}{" "}
          <Link className="pp-link" to="/u/">
            {t("mypage.backToEdit")}
          </Link>
        </p>
      ) : null}
      <PageBody view={view} own={preview} other={!preview} />
    </Shell>
  );
}

function ownView(id: string, row: OwnPageRow, uid: string): PageView {
  return { id, name: row.name || registeredName(uid, id) || null, bio: row.bio, x: row.x_handle, discord: row.discord, notes: row.day_notes, stats: buildOwnStats() };
}

function Shell({ title, children, busy = false }: { title: string; children: ReactNode; busy?: boolean }) {
  return (
    <main className="pp-page" data-testid="public-page" aria-busy={busy}>
      <header className="pp-head">
        <h1 data-testid="pp-title">{title}</h1>
      </header>
      {children}
      <WavuCredit />
    </main>
  );
}

// ---- the own page ----

function OwnPage() {
  const t = useT();
  const own = useOwnId();
  const [row, setRow] = useState<OwnPageRow | null | undefined>(undefined);
  const [loaded, setLoaded] = useState(false);
  const [editing, setEditing] = useState(false);
  const [failed, setFailed] = useState(false);
  // The switch shows the asked state while it is being saved; a failed save puts it back.
  const [switching, setSwitching] = useState<boolean | null>(null);

  useEffect(() => {
    if (!own.id || !own.uid) return;
    let live = true;
    void readOwnPublicPage().then((r) => {
      if (!live) return;
      setRow(r);
      setLoaded(true);
    });
    return () => {
      live = false;
    };
  }, [own.id, own.uid]);

  if (own.id === undefined || (own.id && !loaded)) return <Shell title={t("mypage.titleOwn")} busy>{<p className="pp-muted">{t("mypage.loading")}</p>}</Shell>;
  if (!own.id || !own.uid || row === undefined) {
    return (
      <Shell title={t("mypage.titleOwn")}>
        <p className="pp-notice" data-testid="pp-needid">
          {t("mypage.needId")}
        </p>
        <Link className="pp-btn" to="/settings">
          {t("mypage.openSettings")}
        </Link>
      </Shell>
    );
  }

  const save = async (changes: Parameters<typeof saveOwnPublicPage>[0]) => {
    const saved = await saveOwnPublicPage(changes, row);
    setFailed(!saved);
    if (saved) setRow(saved);
    return !!saved;
  };
  const view = ownView(own.id, row ?? emptyRow(), own.uid);

  return (
    <Shell title={t("mypage.titleOwn")}>
      <div className="pp-ownbar">
        <label className="pp-switch">
          <input
            type="checkbox"
            data-testid="pp-public"
            checked={switching ?? row?.is_public ?? false}
            disabled={switching !== null}
            onChange={(e) => {
              const on = e.currentTarget.checked;
              setSwitching(on);
              void save({ is_public: on }).finally(() => setSwitching(null));
            }}
          />
          <span>{t("mypage.public")}</span>
        </label>
        <button type="button" className="pp-btn" data-testid="pp-edit" aria-expanded={editing} onClick={() => setEditing((v) => !v)}>
          {t("mypage.edit")}
        </button>
        <Link className="pp-link" to={publicPath(own.id)} data-testid="pp-check">
          {t("mypage.checkMyPage")}
        </Link>
      </div>
      {failed ? (
        <p className="pp-error" role="alert" data-testid="pp-savefail">
          {t("mypage.saveFail")}
        </p>
      ) : null}
      {editing ? (
        <ProfileForm
          row={row}
          onCancel={() => setEditing(false)}
          onSave={async (changes) => {
            if (await save(changes)) setEditing(false);
          }}
        />
      ) : null}
      <PageBody view={view} own other={false} onSaveNotes={(notes) => save({ day_notes: notes })} />
    </Shell>
  );
}

function emptyRow(): OwnPageRow {
  return { is_public: false, show_day_notes: true, name: null, bio: null, x_handle: null, discord: "", day_notes: {}, stats: null, published_at: null, updated_at: null };
}

function ProfileForm({ row, onSave, onCancel }: { row: OwnPageRow | null; onSave: (c: { bio: string; x_handle: string; discord: string }) => void; onCancel: () => void }) {
  const t = useT();
  const [bio, setBio] = useState(row?.bio ?? "");
  const [x, setX] = useState(row?.x_handle ?? "");
  const [discord, setDiscord] = useState(row?.discord ?? "");
  const xc = cleanXHandle(x);
  const dc = cleanDiscord(discord);
  const bioOk = charCount(bio) <= BIO_MAX;
  const valid = bioOk && xc.valid && dc.valid;
  return (
    <form
      className="pp-card pp-form"
      data-testid="pp-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (valid) onSave({ bio, x_handle: xc.value, discord: dc.value });
      }}
    >
      <label className="pp-field">
        <span>{t("mypage.bio")}</span>
        <textarea data-testid="pp-bio" value={bio} maxLength={BIO_MAX} rows={3} placeholder={t("mypage.bioPlaceholder")} onChange={(e) => setBio(e.currentTarget.value)} aria-invalid={!bioOk} />
        <small className={bioOk ? "pp-muted" : "pp-error"}>{bioOk ? fill(t("mypage.charCount"), { n: charCount(bio), max: BIO_MAX }) : t("mypage.bioTooLong")}</small>
      </label>
      <label className="pp-field">
        <span>{t("mypage.x")}</span>
        <input data-testid="pp-x" value={x} maxLength={X_TYPED_MAX} placeholder="@" onChange={(e) => setX(e.currentTarget.value)} aria-invalid={!xc.valid} />
        {!xc.valid ? <small className="pp-error" data-testid="pp-x-error">{t("mypage.invalidX")}</small> : null}
      </label>
      <label className="pp-field">
        <span>{t("mypage.discord")}</span>
        <input data-testid="pp-discord" value={discord} maxLength={DISCORD_TYPED_MAX} placeholder={t("mypage.discordPlaceholder")} onChange={(e) => setDiscord(e.currentTarget.value)} aria-invalid={!dc.valid} />
        {!dc.valid ? <small className="pp-error" data-testid="pp-discord-error">{t("mypage.invalidDiscord")}</small> : null}
      </label>
      <div className="pp-row">
        <button type="submit" className="pp-btn pp-primary" data-testid="pp-save" disabled={!valid}>
          {t("mypage.save")}
        </button>
        <button type="button" className="pp-btn" onClick={onCancel}>
          {t("mypage.cancel")}
        </button>
      </div>
    </form>
  );
}

// ---- both modes ----

function PageBody({ view, own, other, onSaveNotes }: { view: PageView; own: boolean; other: boolean; onSaveNotes?: (notes: Record<string, DayNote>) => Promise<boolean> }) {
  const t = useT();
  const index = useIndex();
  const listed = useMemo(() => new Set(index.map((e) => e.id.toUpperCase())), [index]);
  const s = view.stats;
  return (
    <div className="pp-grid">
      <ProfileCard view={view} other={other} />
      <div className="pp-main">
        {other && (!s || (s.n30 === 0 && !s.months.length && !s.recent.length)) ? (
          <p className="pp-card pp-muted" data-testid="pp-empty">
            {t("mypage.empty")}
          </p>
        ) : null}
        {s?.months.length ? <MonthCard months={s.months} /> : null}
        <DaysCard stats={s} notes={view.notes} own={!!onSaveNotes} onSaveNotes={onSaveNotes} />
        {s && s.power !== undefined ? <PowerCard stats={s} /> : null}
        {s?.recent.length ? <RecentCard stats={s} own={own} listed={listed} /> : null}
        {other && s?.asOf ? <AsOf at={s.asOf} /> : null}
      </div>
    </div>
  );
}

function AsOf({ at }: { at: string }) {
  const t = useT();
  const lang = useLang();
  const ms = Date.parse(at);
  if (!Number.isFinite(ms)) return null;
  return <p className="pp-muted pp-asof">{fill(t("mypage.asOf"), { at: new Date(ms).toLocaleString(LOCALE_TAGS[lang], { dateStyle: "medium", timeStyle: "short" }) })}</p>;
}

function ProfileCard({ view, other }: { view: PageView; other: boolean }) {
  const t = useT();
  const lang = useLang();
  const [copied, setCopied] = useState<"discord" | "url" | null>(null);
  const [qrOpen, setQrOpen] = useState(false);
  const shown = view.name || formatTekkenId(view.id);
  const address = publicAddress(view.id);
  const copy = (what: "discord" | "url", text: string) => {
    void navigator.clipboard
      ?.writeText(text)
      .then(() => {
        setCopied(what);
        setTimeout(() => setCopied((c) => (c === what ? null : c)), 1500);
      })
      .catch(() => {});
  };
  const report = () =>
    openFeedbackDialog({
      title: t("mypage.reportTitle"),
      hint: t("report.hint"),
      placeholder: t("report.placeholder"),
      extraMeta: ["type: report", "noteKind: page", "where: " + view.id, "author: " + (view.name || "-"), "note: " + [...(view.bio ?? "")].slice(0, 500).join("")],
    });
  const power = view.stats?.power;
  return (
    <aside className="pp-card pp-profile" data-testid="pp-profile">
      <div className="pp-who">
        <span className="pp-initial" aria-hidden="true">
          {[...shown][0] ?? "?"}
        </span>
        <div className="pp-whotext">
          <div className="pp-name" data-testid="pp-name">
            {shown}
          </div>
          {power !== undefined ? (
            <div className="pp-muted">
              {t("wavuid.power")} <b className="pp-num">{power.toLocaleString(LOCALE_TAGS[lang])}</b>
            </div>
          ) : null}
        </div>
      </div>
      {view.bio ? (
        <p className="pp-bio" data-testid="pp-biotext">
          {view.bio}
        </p>
      ) : null}
      <ul className="pp-links">
        {view.x ? (
          <li>
            <OutsideLink href={`https://x.com/${encodeURIComponent(view.x)}`}>X @{view.x}</OutsideLink>
          </li>
        ) : null}
        <li>
          <OutsideLink href={`${WAVU_SITE}player/${encodeURIComponent(view.id)}`}>{t("mypage.statsWavu")}</OutsideLink>
        </li>
        {view.discord ? (
          <li>
            <button type="button" className="pp-btn pp-small" data-testid="pp-copy-discord" onClick={() => copy("discord", view.discord!)}>
              Discord: {view.discord} · {copied === "discord" ? t("mypage.copied") : t("mypage.copy")}
            </button>
          </li>
        ) : null}
      </ul>
      <div className="pp-idline">
        <span className="pp-muted">Tekken ID</span> <span className="pp-num" data-testid="pp-id">{formatTekkenId(view.id)}</span>
      </div>
      <div className="pp-row">
        {address ? (
          <button type="button" className="pp-btn pp-small" onClick={() => copy("url", address)}>
            {copied === "url" ? t("mypage.copied") : t("mypage.copyUrl")}
          </button>
        ) : null}
        {address ? (
          <button type="button" className="pp-btn pp-small" data-testid="pp-qr-open" onClick={() => setQrOpen(true)}>
            {t("mypage.qr")}
          </button>
        ) : null}
        {other ? (
          <button type="button" className="pp-btn pp-small" data-testid="pp-report" onClick={report}>
            {t("mypage.report")}
          </button>
        ) : null}
      </div>
      {qrOpen && address ? <QrDialog address={address} onClose={() => setQrOpen(false)} /> : null}
    </aside>
  );
}

function Figure({ label, value, sub, tone }: { label: string; value: ReactNode; sub?: ReactNode; tone?: "loss" }) {
  return (
    <div className="pp-figure">
      <div className="pp-figlabel">{label}</div>
      <div className={"pp-figvalue" + (tone === "loss" ? " pp-loss" : "")}>{value}</div>
      {sub ? <div className="pp-muted">{sub}</div> : null}
    </div>
  );
}

function oppText(e: [string, number, number]): string {
  return `${e[0]}（${e[1]} ${pct(e[2], e[1])}%）`;
}

function MonthCard({ months }: { months: MonthSummary[] }) {
  const t = useT();
  const lang = useLang();
  const [i, setI] = useState(0);
  const m = months[Math.min(i, months.length - 1)];
  return (
    <section className="pp-card" data-testid="pp-month">
      <div className="pp-cardhead">
        <button type="button" className="pp-btn" aria-label={t("mypage.prevMonth")} disabled={i >= months.length - 1} onClick={() => setI(i + 1)}>
          ‹
        </button>
        <h2>{fill(t("mypage.monthTitle"), { m: monthName(m.m, lang) })}</h2>
        <button type="button" className="pp-btn" aria-label={t("mypage.nextMonth")} disabled={i === 0} onClick={() => setI(i - 1)}>
          ›
        </button>
      </div>
      <div className="pp-figures">
        <Figure label={t("mypage.matches")} value={m.n.toLocaleString(LOCALE_TAGS[lang])} />
        <Figure label={t("mypage.winRate")} value={`${pct(m.w, m.n)}%`} />
        {m.diff !== undefined ? <Figure label={t("mypage.powerMonth")} value={signed(m.diff, lang)} tone={m.diff < 0 ? "loss" : undefined} /> : null}
        {m.peak !== undefined ? <Figure label={t("mypage.peak")} value={m.peak.toLocaleString(LOCALE_TAGS[lang])} /> : null}
        <Figure label={t("mypage.playDays")} value={fill(t("mypage.nDays"), { n: m.days })} />
        <Figure label={t("mypage.players")} value={fill(t("mypage.nPlayers"), { n: m.np })} />
        {m.pt ? <Figure label={t("mypage.playTime")} value={playMinutesText(m.pt)} /> : null}
      </div>
      <dl className="pp-rows">
        {m.mys.length ? <Row label={t("mypage.myChar")} value={m.mys.map((c) => `${c[0]}（${c[1]}）`).join(" / ")} /> : null}
        {m.opps.length ? <Row label={t("mypage.topOpp")} value={m.opps.map(oppText).join(" / ")} /> : null}
        {m.good ? <Row label={t("mypage.good")} value={oppText(m.good)} /> : null}
        {m.bad ? <Row label={t("mypage.bad")} value={oppText(m.bad)} /> : null}
      </dl>
      <p className="pp-muted">{fill(t("mypage.vsHint"), { n: MATCHUP_MIN })}</p>
    </section>
  );
}

function Row({ label, value }: { label: string; value: string }) {
  return (
    <div className="pp-dlrow">
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

const DAYS_PER_PAGE = 10;

interface DayRow {
  d: string;
  stat?: DayStat;
  note?: DayNote;
}

function DaysCard({ stats, notes, own, onSaveNotes }: { stats: PublicStats | null; notes: Record<string, DayNote>; own: boolean; onSaveNotes?: (notes: Record<string, DayNote>) => Promise<boolean> }) {
  const t = useT();
  const lang = useLang();
  const [page, setPage] = useState(0);
  const now = Date.now();
  const today = dateKey(now);
  const yesterday = dateKey(addDays(now, -1));
  const cutoff = noteCutoffKey(now);
  const rows = useMemo(() => {
    const by = new Map<string, DayRow>();
    for (const s of stats?.days ?? []) by.set(s.d, { d: s.d, stat: s });
    for (const [d, note] of Object.entries(notes)) if (d > cutoff && d <= today) by.set(d, { ...(by.get(d) ?? { d }), note });
    if (own && !by.has(today)) by.set(today, { d: today });
    return [...by.values()].sort((a, b) => (a.d < b.d ? 1 : -1));
  }, [stats, notes, own, cutoff, today]);
  if (rows.length === 0) return null;
  const pages = Math.ceil(rows.length / DAYS_PER_PAGE);
  const shown = rows.slice(page * DAYS_PER_PAGE, page * DAYS_PER_PAGE + DAYS_PER_PAGE);
  return (
    <section className="pp-card" data-testid="pp-days">
      <h2>{t("mypage.days")}</h2>
      <p className="pp-muted">{t("mypage.daysSub")}</p>
      <ul className="pp-days">
        {shown.map((r) => (
          <DayLine
            key={r.d}
            row={r}
            lang={lang}
            t={t}
            today={r.d === today}
            writable={own && (r.d === today || r.d === yesterday)}
            onSave={onSaveNotes ? (note) => onSaveNotes(withNote(notes, r.d, note)) : undefined}
          />
        ))}
      </ul>
      {pages > 1 ? (
        <nav className="pp-pager" aria-label={t("mypage.days")}>
          {Array.from({ length: pages }, (_, i) => (
            <button key={i} type="button" className="pp-btn pp-small" aria-current={i === page ? "page" : undefined} onClick={() => setPage(i)}>
              {i + 1}
            </button>
          ))}
        </nav>
      ) : null}
    </section>
  );
}

function withNote(notes: Record<string, DayNote>, day: string, note: DayNote | null): Record<string, DayNote> {
  const out = { ...notes };
  if (note && (note.t.trim() || (note.b ?? "").trim())) out[day] = note;
  else delete out[day];
  return out;
}

function DayLine({ row, lang, t, today, writable, onSave }: { row: DayRow; lang: Lang; t: T; today: boolean; writable: boolean; onSave?: (note: DayNote | null) => Promise<boolean> }) {
  const [writing, setWriting] = useState(writable && today && !row.note);
  const [open, setOpen] = useState(false);
  const s = row.stat;
  const rest = s ? s.n - s.w - s.l : 0;
  return (
    <li className="pp-day" data-testid="pp-day" data-day={row.d}>
      <div className="pp-dayline">
        <span className="pp-daydate">{dayLabel(row.d, lang)}</span>
        {s && s.n > 0 ? (
          <span className="pp-num">
            <span className="pp-win">{s.w}W</span> <span className="pp-lossc">{s.l}L</span>
            {rest > 0 ? ` ${rest}D` : ""}
          </span>
        ) : (
          <span className="pp-muted">{t(today ? "mypage.noMatchYet" : "mypage.noMatch")}</span>
        )}
        {s?.pt ? <span className="pp-muted pp-num">{playMinutesText(s.pt)}</span> : null}
        {s?.my ? <span className="pp-chip">{s.my}</span> : null}
        {row.note && !writing ? <span className="pp-notetitle">{row.note.t}</span> : null}
        {writable && onSave && !writing ? (
          <button type="button" className="pp-btn pp-small pp-right" onClick={() => setWriting(true)}>
            {t(row.note ? "mypage.editNote" : "mypage.writeNote")}
          </button>
        ) : null}
      </div>
      {row.note?.b && !writing ? (
        <div className="pp-notebody">
          <p className={open ? "" : "pp-clamp"}>{row.note.b}</p>
          <button type="button" className="pp-textbtn" onClick={() => setOpen((v) => !v)}>
            {t(open ? "mypage.readLess" : "mypage.readMore")}
          </button>
        </div>
      ) : null}
      {writing && onSave ? <NoteEditor note={row.note} onCancel={() => setWriting(false)} onSave={async (n) => (await onSave(n)) && setWriting(false)} /> : null}
    </li>
  );
}

function NoteEditor({ note, onSave, onCancel }: { note?: DayNote; onSave: (n: DayNote | null) => void; onCancel: () => void }) {
  const t = useT();
  const [diary, setDiary] = useState(!!note?.b);
  const [title, setTitle] = useState(note?.t ?? "");
  const [body, setBody] = useState(note?.b ?? "");
  const submit = () => onSave(diary && body.trim() ? { t: title, b: body } : { t: title });
  return (
    <div className="pp-noteedit" data-testid="pp-noteedit">
      {diary ? (
        <>
          <input aria-label={t("mypage.diaryTitle")} value={title} maxLength={NOTE_TITLE_MAX} placeholder={fill(t("mypage.diaryTitlePlaceholder"), { n: NOTE_TITLE_MAX })} onChange={(e) => setTitle(e.currentTarget.value)} />
          <textarea aria-label={t("mypage.diaryBody")} value={body} maxLength={NOTE_BODY_MAX} rows={4} placeholder={fill(t("mypage.diaryBodyPlaceholder"), { n: NOTE_BODY_MAX })} onChange={(e) => setBody(e.currentTarget.value)} />
        </>
      ) : (
        <input
          aria-label={t("mypage.noteTitle")}
          data-testid="pp-notetitle"
          value={title}
          maxLength={NOTE_TITLE_MAX}
          placeholder={fill(t("mypage.noteTitlePlaceholder"), { n: NOTE_TITLE_MAX })}
          onChange={(e) => setTitle(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.nativeEvent.isComposing) {
              e.preventDefault();
              submit();
            }
          }}
        />
      )}
      <div className="pp-row">
        <button type="button" className="pp-btn pp-primary pp-small" data-testid="pp-notesave" onClick={submit}>
          {t("mypage.save")}
        </button>
        <button type="button" className="pp-btn pp-small" onClick={() => setDiary((v) => !v)}>
          {t(diary ? "mypage.toNote" : "mypage.toDiary")}
        </button>
        <button type="button" className="pp-btn pp-small" onClick={onCancel}>
          {t("mypage.cancel")}
        </button>
      </div>
    </div>
  );
}

function nMatches(n: number, t: T): string {
  return fill(t(n === 1 ? "logpage.nMatchOne" : "logpage.nMatches"), { n });
}

function PowerCard({ stats }: { stats: PublicStats }) {
  const t = useT();
  const lang = useLang();
  const series = stats.series ?? [];
  const [at, setAt] = useState<number | null>(null);
  const W = 560;
  const H = 140;
  const values = series.map((p) => p[1]);
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  const xOf = (i: number) => (series.length === 1 ? W / 2 : 12 + (i * (W - 24)) / (series.length - 1));
  const yOf = (v: number) => (hi === lo ? H / 2 : 12 + ((hi - v) * (H - 24)) / (hi - lo));
  const point = at !== null ? series[at] : null;
  return (
    <section className="pp-card" data-testid="pp-power">
      <h2>{t("mypage.powerTitle")}</h2>
      <p className="pp-muted">{t("mypage.powerSub")}</p>
      <div className="pp-figures">
        <Figure label={t("mypage.powerNow")} value={stats.power!.toLocaleString(LOCALE_TAGS[lang])} />
        {stats.diff30 !== undefined ? <Figure label={t("mypage.powerDiff")} value={signed(stats.diff30, lang)} tone={stats.diff30 < 0 ? "loss" : undefined} /> : null}
        <Figure label={t("mypage.record30")} value={`${nMatches(stats.n30, t)} ${pct(stats.w30, stats.n30)}%`} />
      </div>
      {series.length ? (
        <div className="pp-chart">
          <svg
            viewBox={`0 0 ${W} ${H}`}
            role="img"
            aria-label={t("mypage.powerTitle")}
            onPointerMove={(e) => {
              const r = e.currentTarget.getBoundingClientRect();
              const x = ((e.clientX - r.left) / r.width) * W;
              let best = 0;
              for (let i = 1; i < series.length; i++) if (Math.abs(xOf(i) - x) < Math.abs(xOf(best) - x)) best = i;
              setAt(best);
            }}
            onPointerLeave={() => setAt(null)}
          >
            <polyline fill="none" stroke="var(--accent-analysis)" strokeWidth="2.5" points={series.map((p, i) => `${xOf(i)},${yOf(p[1])}`).join(" ")} />
            {series.map((p, i) => (
              <circle key={p[0]} cx={xOf(i)} cy={yOf(p[1])} r={at === i ? 5 : 3} fill="var(--accent-analysis)" />
            ))}
          </svg>
          {point ? (
            <div className="pp-tip" role="status">
              {dayLabel(point[0], lang)} · <b className="pp-num">{point[1].toLocaleString(LOCALE_TAGS[lang])}</b>
              {at! > 0 ? <> · {fill(t("mypage.fromPrev"), { d: signed(point[1] - series[at! - 1][1], lang) })}</> : null}
            </div>
          ) : null}
        </div>
      ) : null}
    </section>
  );
}

const RECENT_PER_PAGE = 5;

function RecentCard({ stats, own, listed }: { stats: PublicStats; own: boolean; listed: Set<string> }) {
  const t = useT();
  const lang = useLang();
  const [page, setPage] = useState(0);
  const pages = Math.ceil(stats.recent.length / RECENT_PER_PAGE);
  const shown = stats.recent.slice(page * RECENT_PER_PAGE, (page + 1) * RECENT_PER_PAGE);
  const resKey = { win: "log.win", loss: "log.loss", draw: "log.draw" } as const;
  return (
    <section className="pp-card" data-testid="pp-recent">
      <h2>{t("mypage.recent")}</h2>
      <p className="pp-muted">{t(own ? "mypage.recentHintOwn" : "mypage.recentHint")}</p>
      <ul className="pp-recent">
        {shown.map((r, i) => {
          const hasPage = listed.has(r.id.toUpperCase());
          const ms = Date.parse(r.at);
          return (
            <li key={r.at + i} data-testid="pp-recent-row">
              <span className={`pp-res pp-res-${r.res}`}>{t(resKey[r.res])}</span>
              <span className="pp-chars">
                {r.my} <span className="pp-muted">vs</span> {r.opp}
              </span>
              {own ? (
                <span className="pp-oppname">
                  <Link to={`/log/player?id=${encodeURIComponent(r.id)}`}>{r.name}</Link>
                  {hasPage ? (
                    <Link className="pp-pagemark" to={publicPath(r.id)} aria-label={fill(t("mypage.title"), { name: r.name })}>
                      ●
                    </Link>
                  ) : null}
                </span>
              ) : hasPage ? (
                <Link className="pp-oppname pp-listed" to={publicPath(r.id)} data-testid="pp-opp-link">
                  {r.name}
                </Link>
              ) : (
                <span className="pp-oppname">{r.name}</span>
              )}
              <span className="pp-muted pp-num pp-right">{Number.isFinite(ms) ? new Date(ms).toLocaleString(LOCALE_TAGS[lang], { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }) : ""}</span>
            </li>
          );
        })}
      </ul>
      {pages > 1 ? (
        <nav className="pp-pager">
          <button type="button" className="pp-btn pp-small" disabled={page === 0} onClick={() => setPage(page - 1)} aria-label={t("mypage.prevPage")}>
            ‹
          </button>
          <span className="pp-num">
            {page + 1}/{pages}
          </span>
          <button type="button" className="pp-btn pp-small" disabled={page >= pages - 1} onClick={() => setPage(page + 1)} aria-label={t("mypage.nextPage")}>
            ›
          </button>
        </nav>
      ) : null}
    </section>
  );
}
