// The characters of the overview review, in roster order, with the sources each is checked against.
// The candidate traits are written on the page and kept on this device; none ship with the build.
import { REVIEW_SITES } from "../game/addresses";
import type { ReviewCharacter, ReviewSource } from "./characterReview";

/** Roster id and the wiki's page name, in roster order. */
const ROSTER: ReadonlyArray<readonly [string, string]> = [
  ["alisa", "Alisa"], ["anna", "Anna"], ["armor-king", "Armor_King"], ["asuka", "Asuka"], ["azucena", "Azucena"],
  ["bob", "Bob"], ["bryan", "Bryan"], ["claudio", "Claudio"], ["clive", "Clive"], ["devil-jin", "Devil_Jin"],
  ["dragunov", "Dragunov"], ["eddy", "Eddy"], ["fahkumram", "Fahkumram"], ["feng", "Feng"], ["heihachi", "Heihachi"],
  ["hwoarang", "Hwoarang"], ["jack-8", "Jack-8"], ["jin", "Jin"], ["jun", "Jun"], ["kazuya", "Kazuya"], ["king", "King"],
  ["kuma", "Kuma"], ["kunimitsu", "Kunimitsu"], ["lars", "Lars"], ["law", "Law"], ["lee", "Lee"], ["leo", "Leo"],
  ["leroy", "Leroy"], ["lidia", "Lidia"], ["lili", "Lili"], ["miary-zo", "Miary_Zo"], ["nina", "Nina"], ["panda", "Panda"],
  ["paul", "Paul"], ["raven", "Raven"], ["reina", "Reina"], ["shaheen", "Shaheen"], ["steve", "Steve"], ["victor", "Victor"],
  ["xiaoyu", "Xiaoyu"], ["yoshimitsu", "Yoshimitsu"], ["zafina", "Zafina"],
];

const NO_GUIDE = new Set(["bob", "king", "panda", "paul", "zafina"]);
const ANTI_STRAT = new Set([
  "alisa", "asuka", "azucena", "bryan", "claudio", "devil-jin", "dragunov", "eddy", "feng", "hwoarang", "jack-8", "jin", "jun",
  "kazuya", "king", "kuma", "lars", "law", "lee", "leo", "leroy",
]);
const BLOG = new Set(["paul", "lars", "claudio", "leo", "lili", "jack-8"]);

const at = (base: string, path: string) => (base ? base.replace(/\/+$/, "") + path : "");

export function reviewSources(slug: string, wavuPage: string, sites: typeof REVIEW_SITES = REVIEW_SITES): ReviewSource[] {
  const out: ReviewSource[] = [
    { id: "wavu", label: "Wavu", href: at(sites.wavu, `/t/${encodeURIComponent(wavuPage)}`) },
    { id: "wavu-counterplay", label: "Wavu Counterplay", href: at(sites.wavu, `/t/${encodeURIComponent(wavuPage)}_counterplay`) },
  ];
  if (!NO_GUIDE.has(slug)) out.push({ id: "tekkendocs-guide", label: "TekkenDocs Guide", href: at(sites.tekkenDocs, `/t8/${slug}/guide`) });
  if (ANTI_STRAT.has(slug)) out.push({ id: "tekkendocs-antistrat", label: "TekkenDocs Anti Strat", href: at(sites.tekkenDocs, `/t8/${slug}/antistrat`) });
  if (slug !== "bob") out.push({ id: "jp-guide", label: "鉄拳8攻略ガイド", href: sites.strategyGuide });
  if (BLOG.has(slug)) out.push({ id: "blog", label: "ブログ記事", href: sites.blog });
  if (slug === "bryan") out.push({ id: "user", label: "今回の確認（ユーザー）", href: "" });
  return out;
}

export function reviewCharacters(sites: typeof REVIEW_SITES = REVIEW_SITES): ReviewCharacter[] {
  return ROSTER.map(([slug, wavuPage]) => ({
    slug,
    rosterName: wavuPage.replace(/_/g, " ").toUpperCase(),
    wavuPage,
    wavuOriginal: "",
    sources: reviewSources(slug, wavuPage, sites),
    items: [],
  }));
}
