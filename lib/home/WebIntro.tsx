// The introduction to the desktop application that website visitors without an account see first.
// Every outside address is a build setting; an unset one leaves its link out.
import { OutsideLink } from "../frame/OutsideLink";
import { makerAddress } from "../game/addresses";
import { LOCALE_TAGS, fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { newestBuiltInVersion, shortList } from "../releases/releaseNotes";
import { installerLink, introLinks, storeLink } from "./homeRules";

function longMonthDay(date: string, locale: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return date;
  return new Date(+m[1], +m[2] - 1, +m[3]).toLocaleDateString(locale, { month: "long", day: "numeric" });
}

export function WebIntro() {
  const t = useT();
  const lang = useLang();
  const newest = shortList(lang)[0] ?? null;
  const version = newestBuiltInVersion(lang);
  const site = makerAddress("site");
  const links = introLinks(site, lang);
  const store = storeLink(makerAddress("storePage"), lang);
  const installer = installerLink(site, version);
  return (
    <section className="hm-intro" data-testid="home-intro">
      <div className="hm-intro-text">
        <div className="hm-eyebrow">{t("webIntro.eyebrow")}</div>
        <h1 className="hm-intro-title">{t("webIntro.title")}</h1>
        <p className="hm-intro-sub">{t("webIntro.sub")}</p>
        {newest ? (
          <div className="hm-intro-latest" data-testid="home-intro-latest">
            {fill(t("home.changelogLatest"), { v: newest.version })}
            {fill(t("webIntro.latestDate"), { d: longMonthDay(newest.date, LOCALE_TAGS[lang]) })}
          </div>
        ) : null}
        {links.length ? (
          <nav className="hm-intro-links" data-testid="home-intro-links">
            {links.map((l) => (
              <OutsideLink key={l.key} href={l.href}>
                {t(l.key)}
              </OutsideLink>
            ))}
          </nav>
        ) : null}
        <div className="hm-muted">{t("webIntro.scanNote")}</div>
      </div>
      <div className="hm-tiles">
        <Tile title={t("webIntro.store")} badge={t("webIntro.storeBadge")} sub={t("webIntro.storeSub")} version={makerAddress("storeVersion")} href={store} testid="home-intro-store" />
        <Tile title={t("webIntro.latest")} sub={t("webIntro.latestSub")} version={version} href={installer} testid="home-intro-installer" />
      </div>
    </section>
  );
}

function Tile({ title, badge, sub, version, href, testid }: { title: string; badge?: string; sub: string; version: string | null; href: string | null; testid: string }) {
  const body = (
    <span className="hm-tile-body">
      <span className="hm-tile-title">
        {title}
        {badge ? <span className="hm-badge">{badge}</span> : null}
      </span>
      <span className="hm-tile-sub">{sub}</span>
      {version ? <span className="hm-muted">{"Ver." + version}</span> : null}
    </span>
  );
  // Without its address the tile still tells what it is, as text.
  return href ? (
    <OutsideLink href={href} className="hm-tile">
      <span data-testid={testid}>{body}</span>
    </OutsideLink>
  ) : (
    <div className="hm-tile hm-tile-off" data-testid={testid}>
      {body}
    </div>
  );
}
