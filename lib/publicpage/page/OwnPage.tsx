// The /u page's own mode: one's own page with its public switch, the profile form and the day notes.
import { useEffect, useState } from "react";
import { Link } from "react-router";
import { fill } from "../../texts/texts";
import { useT } from "../../texts/useTexts";
import { BIO_MAX, DISCORD_TYPED_MAX, X_TYPED_MAX, readOwnPublicPage, saveOwnPublicPage, type OwnPageRow } from "../publicPages";
import { PageBody } from "./PageBody";
import { ownView, Shell, useOwnId } from "./PageShell";
import { charCount, cleanDiscord, cleanXHandle, publicPath } from "./pageRules";

// ---- the own page ----

export function OwnPage() {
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
