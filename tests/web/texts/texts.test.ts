import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import {
  currentLang,
  currentNotation,
  fill,
  frameText,
  hitLevelLabel,
  lookupText,
  ordinal,
  startupLabel,
  tagLabel,
  translateStoredLabel,
  weekdayNames,
  type LangTexts,
} from "../../../lib/texts/texts";
import { TEXT_TABLE } from "../../../lib/texts/langTables";

// Texts copied from the wording tables, to catch drift in the table the pages carry.
const SAMPLE: Record<string, LangTexts> = {
  "fb.noReply": {"ja": "この窓口からはお返事ができません。", "en": "We can't reply through this form.", "ko": "이 창구에서는 답변을 드릴 수 없습니다."},
  "home.newBadge": {"ja": "新着", "en": "New", "ko": "새 글"},
  "notecap.bodyMove": {"ja": "共有できる技ノートの件数が上限に達したため、新しいノートを共有プールに登録できませんでした。この端末のノートは失われていません（読み書きはこれまでどおりできます）。", "en": "You've reached the limit on how many move notes can be shared, so the new note couldn't be added to the shared pool. Nothing on this device was lost — you can still read and edit as before.", "ko": "공유할 수 있는 기술 노트의 건수가 상한에 도달해, 새 노트를 공유 풀에 등록하지 못했습니다. 이 기기의 노트는 사라지지 않았습니다 (읽고 쓰는 것은 지금까지와 똑같이 됩니다)."},
  "notice.recapOpen": {"ja": "まとめを見る", "en": "See recap", "ko": "정리 보기"},
  "notice.recapTitle": {"ja": "{month}のまとめができました", "en": "Your {month} recap is ready", "ko": "{month} 정리가 완성되었습니다"},
  "playtime.recordDesc": {"ja": "ログインしていれば、同じアカウントの他の端末でも同じ記録を見られます。", "en": "When you are signed in, the same records are available on your other devices.", "ko": "로그인해 두면 같은 계정의 다른 기기에서도 같은 기록을 볼 수 있습니다."},
  "playtime.todayEmpty": {"ja": "今日はまだ記録がありません", "en": "Nothing recorded today yet", "ko": "오늘은 아직 기록이 없습니다"},
  "settings.sf6ControlsDesc": {"ja": "技のコマンドをこの操作タイプの書き方で表示します（例: モダンは「236+中」「1+SP」）。技検索はどちらの書き方でも探せます。", "en": "Move commands are shown for this control type (e.g. Modern: \"236+M\", \"1+SP\"). Move search accepts either notation.", "ko": "기술 커맨드를 이 조작 타입의 표기로 표시합니다 (예: 모던은 \"236+M\", \"1+SP\"). 기술 검색은 어느 표기로도 찾을 수 있습니다."},
  "share.kindCombos": {"ja": "コンボ", "en": "Combos", "ko": "콤보"},
  "shared.intro2": {"ja": "あなたがTORAVELに入力した攻略情報（クイックチェック・カードの技登録・技ノートなど、すでに入力済みのものを含む）は、TORAVELコミュニティに共有され、他のユーザーにも表示されます。", "en": "The knowledge you enter in TORAVEL — including what you have already entered (quick checks, moves added to cards, move notes and so on) — is shared with the TORAVEL community and shown to other users.", "ko": "회원님이 TORAVEL에 입력한 공략 정보(퀵 체크 · 카드의 기술 등록 · 기술 노트 등, 이미 입력해 두신 것을 포함)는 TORAVEL 커뮤니티에 공유되어 다른 사용자에게도 표시됩니다."},
  "tip.practice": {"ja": "練習メニュー", "en": "Practice menu", "ko": "연습 메뉴"},
  "update.downloading": {"ja": "ダウンロード中", "en": "Downloading", "ko": "다운로드 중"},
  "bbc.desc": {"ja": "カプコンの公式サイト「Buckler's Boot Camp」にログインし、自分の対戦履歴から相手の名前・キャラ・勝敗を取り込みます。", "en": "Sign in to Capcom's official site \"Buckler's Boot Camp\" to import opponents' names, characters and results from your match history.", "ko": "캡콤 공식 사이트 'Buckler's Boot Camp'에 로그인해 내 대전 기록에서 상대의 이름 · 캐릭터 · 승패를 가져옵니다."},
  "bbc.disconnect": {"ja": "取り込みをやめる", "en": "Stop importing", "ko": "가져오기 중지"},
  "home.communityTitle": {"ja": "新着と採用", "en": "New & adopted", "ko": "새 글과 채택"},
  "home.logTitle": {"ja": "記録と振り返り", "en": "Record & review", "ko": "기록과 복기"},
  "log.discardTitle": {"ja": "編集を破棄しますか？", "en": "Discard changes?", "ko": "편집을 버릴까요?"},
  "log.modalTitleEdit": {"ja": "対戦ログを編集", "en": "Edit Match Log", "ko": "대전 기록 편집"},
  "practice.factMatches": {"ja": "直近30日 {n}マッチ", "en": "{n} matches in the last 30 days", "ko": "최근 30일 {n}매치"},
  "practice.totalDays": {"ja": "通算 {n}日", "en": "{n} days total", "ko": "누적 {n}일"},
  "practice.uncheckTitle": {"ja": "今日のチェックを外しますか？", "en": "Unmark today as done?", "ko": "오늘 체크를 해제할까요?"},
  "step.exHard": {"ja": "ピボットガン・ブラスター", "en": "Piston Gun Blaster", "ko": "Piston Gun Blaster"},
  "step.trackHintL": {"ja": "左横に強く追尾する技のため、左横は登録できません。右横だけ登録できます。", "en": "This move has strong homing against left sidesteps, so only the right side can be set.", "ko": "왼쪽 횡이동에 강하게 추적하는 기술이므로 왼쪽은 등록할 수 없습니다. 오른쪽만 등록할 수 있습니다."},
  "webIntro.latestDate": {"ja": "（{d}）", "en": " ({d})", "ko": " ({d})"},
  "empty.clip.laterTitle": {"ja": "「後で見る」に入れたクリップはありません", "en": "Nothing saved for later"},
  "empty.clip.mineTitle": {"ja": "あなたが追加したクリップはまだありません", "en": "You haven't added any clips"},
  "playtime.prevValue": {"ja": "{label}　{value}", "en": "{label} · {value}"},
  "toast.noBackWhileEditing": {"ja": "編集中は前の画面へ戻れません", "en": "Can’t go back while editing", "ko": "편집 중에는 이전 화면으로 돌아갈 수 없습니다"},
  "app.subtitle": {"ja": "対戦ノート", "en": "Tekken 8 Matchup Notes", "ko": "철권 8 매치업 노트"},
  "confirm.deleteIrreversible": {"ja": "この操作は取り消せません。", "en": "This cannot be undone.", "ko": "이 작업은 되돌릴 수 없습니다."},};

const HANGUL = /[\uac00-\ud7af\u1100-\u11ff\u3130-\u318f]/g;
const JAPANESE = /[\u3040-\u30ff\u4e00-\u9fff]/g;
const LATIN = /[A-Za-z]/g;
const count = (s: string, re: RegExp) => (s.match(re) ?? []).length;

describe("the text table", () => {
  it("holds every listed key, in the order of the key list", () => {
    const keys = Object.keys(TEXT_TABLE);
    expect(keys.length).toBeGreaterThanOrEqual(1883);
    expect(keys.slice(0, 5)).toEqual(["app.subtitle", "common.settings", "common.back", "common.feedback", "common.feedbackShort"]);
    expect(keys).toContain("keys.nextSummary");
    expect(keys).toContain("empty.clip.mineHint");
  });

  it.each(Object.entries(SAMPLE))("carries %s exactly", (key, texts) => {
    for (const lang of ["ja", "en", "ko"] as const) {
      if (texts[lang] !== undefined) expect(lookupText(key, lang, "tekken8")).toBe(texts[lang]);
    }
  });

  it("never holds two languages swapped", () => {
    const wrong: string[] = [];
    for (const [key, e] of Object.entries(TEXT_TABLE)) {
      if (e.ja !== undefined && count(e.ja, HANGUL) > 0) wrong.push(`${key}: ja holds Korean`);
      if (e.en !== undefined && count(e.en, HANGUL) + count(e.en, JAPANESE) > count(e.en, LATIN)) wrong.push(`${key}: en is not English`);
      if (e.ko !== undefined && count(e.ko, JAPANESE) > count(e.ko, HANGUL)) wrong.push(`${key}: ko holds Japanese`);
    }
    expect(wrong).toEqual([]);
  });

  it("says nothing this build does not hold: no Windows-only scan, no account section above, the right Korean particle", () => {
    const wrongOnThisBuild = [/Windows/, /デスクトップ版（/, /上の「アカウント」/, /Account above/, /위의 '계정'/];
    for (const key of ["scan.webOnly", "settings.dataSignIn"]) {
      for (const lang of ["ja", "en", "ko"] as const) {
        for (const game of ["tekken8", "sf6"] as const) {
          const text = lookupText(key, lang, game);
          for (const re of wrongOnThisBuild) expect(text, `${key} ${lang} ${game}`).not.toMatch(re);
        }
      }
    }
    expect(lookupText("scan.webOnly", "en", "tekken8")).toBe("Match Scan is available only in the desktop app");
    // "TORAVEL" ends on a consonant in Korean, so its topic particle is 은.
    const wrongParticle = Object.entries(TEXT_TABLE).filter(([, e]) => e.ko?.includes("TORAVEL는")).map(([k]) => k);
    expect(wrongParticle).toEqual([]);
  });

  it("shows the key itself when the key or its language has no text", () => {
    for (const lang of ["ja", "en", "ko"] as const) expect(lookupText("no.such.key", lang)).toBe("no.such.key");
    // every key has all three languages now: a language outside the table stands for a gap
    expect(lookupText("empty.clip.mineTitle", "fr" as "ko")).toBe("empty.clip.mineTitle");
    expect(lookupText("empty.clip.mineTitle", "ko")).toBe("아직 추가한 클립이 없습니다");
    expect(lookupText("__proto__", "ja")).toBe("__proto__");
  });

  it("takes the Street Fighter 6 wording only in that build", () => {
    expect(lookupText("home.playtime", "ja", "tekken8")).toBe("TEKKENアクティビティ");
    expect(lookupText("home.playtime", "en", "sf6")).toBe("SF6 Activity");
    expect(lookupText("playtime.empty", "en", "sf6")).toBe(
      "Nothing recorded yet. Open STREET FIGHTER 6 while TORAVEL is running and it records automatically.",
    );
    expect(lookupText("common.settings", "ko", "sf6")).toBe("설정");
  });

  it("prints the whole table for translators with the overrides under sf6", () => {
    const out = JSON.parse(execFileSync(process.execPath, ["scripts/print-texts.mjs"], { encoding: "utf8" })) as Record<string, Record<string, unknown>>;
    expect(out["app.subtitle"]).toEqual({ ja: "対戦ノート", en: "Tekken 8 Matchup Notes", ko: "철권 8 매치업 노트" });
    expect(out["empty.clip.mineTitle"]).toEqual({ ja: "あなたが追加したクリップはまだありません", en: "You haven't added any clips", ko: "아직 추가한 클립이 없습니다" });
    expect(Object.keys(out.sf6)).toHaveLength(13);
    expect(out.sf6["framedata.creditLine"]).toMatchObject({ en: "Frame data: 4rays/sf6-move-data (MIT License)" });
    expect(out.sf6["streams.disclaimer"]).toHaveProperty("ko");
    expect(Object.keys(out).length).toBe(Object.keys(TEXT_TABLE).length + 1);
  });
});

describe("language and notation", () => {
  it.each([
    [{ lang: "en" }, "en", "std"],
    [{ lang: "ko" }, "ko", "tenkey"],
    [{ lang: "fr" }, "ja", "tenkey"],
    [{}, "ja", "tenkey"],
    [{ lang: "en", cmdNotation: "tenkey" }, "en", "tenkey"],
    [{ lang: "ja", cmdNotation: "weird" }, "ja", "tenkey"],
  ])("reads %j as %s with %s notation", (settings, lang, notation) => {
    expect(currentLang(settings)).toBe(lang);
    expect(currentNotation(settings)).toBe(notation);
  });
});

describe("formatting", () => {
  it.each([
    [1, "1st"], [2, "2nd"], [3, "3rd"], [4, "4th"], [11, "11th"], [12, "12th"], [13, "13th"],
    [21, "21st"], [22, "22nd"], [101, "101st"], [111, "111th"],
  ])("orders %i as %s in English", (n, want) => {
    expect(ordinal(n, "en")).toBe(want);
    expect(ordinal(n, "ja")).toBe(String(n));
    expect(ordinal(n, "ko")).toBe(String(n));
  });

  it.each([
    ["i15,", "ja", "15F"], ["i15,", "en", "i15"], ["15", "en", "i15"], ["15", "ko", "15F"],
    [" , ,", "ja", ""], ["throw", "ja", "throw"], ["+5", "en", "i+5"], ["i10~12", "en", "i10~12"],
  ])("frame text %j in %s is %j", (text, lang, want) => {
    expect(frameText(text, lang as "ja")).toBe(want);
  });

  it.each([
    ["i13~14", "en", "i13"], ["13", "ja", "13F"], ["none", "ko", ""],
  ])("start-up %j in %s is %j", (text, lang, want) => expect(startupLabel(text, lang as "ja")).toBe(want));

  it.each([
    ["h, m, l", "ja", "上, 中, 下"], ["sm", "ja", "特中"], ["m,sl", "ja", "中,特下"], ["sms", "ja", "s中s"],
    ["H,M", "ko", "상,중"], ["H,M", "en", "h,m"], ["", "ja", ""],
  ])("hit level %j in %s is %j", (text, lang, want) => expect(hitLevelLabel(text, lang as "ja")).toBe(want));

  it("names the weekdays Monday first", () => {
    expect(weekdayNames("en")).toEqual(["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]);
    expect(weekdayNames("ja")[0]).toBe("月");
  });

  it("translates stored Japanese labels, leaving unknown ones alone", () => {
    expect(translateStoredLabel("ヒート", "en")).toBe("Heat");
    expect(translateStoredLabel("下段", "en")).toBe("Lows");
    expect(translateStoredLabel("下段", "ja")).toBe("下段");
    expect(translateStoredLabel("自分で付けた名前", "ko")).toBe("自分で付けた名前");
    expect(tagLabel("pc", "ko")).toBe("파워 크러시");
    expect(tagLabel("zz", "en")).toBe("zz");
  });

  it("fills every occurrence of a placeholder and leaves unknown ones", () => {
    expect(fill("{n} of {n} {x}", { n: 2 })).toBe("2 of 2 {x}");
  });
});

describe("match-log tag texts", () => {
  it("agree with the texts the match log carries", async () => {
    const { MATCHLOG_TEXTS } = await import("../../../lib/matchlog/tagTexts");
    const differ = Object.entries(MATCHLOG_TEXTS).filter(([key, e]) =>
      (["ja", "en", "ko"] as const).some((lang) => lookupText(key, lang, "tekken8") !== e[lang]),
    );
    expect(differ.map(([k]) => k)).toEqual([]);
    expect(lookupText("loggroup.judgement.hint", "en")).toBe("→ Revisit your matchup notes");
    expect(lookupText("logsort.deficit", "ko")).toBe("패배 격차순");
  });
});

describe("choosing a language", () => {
  it("writes the language and its notation in one update; a notation choice writes only the notation", async () => {
    const { configureStore, readSettings, subscribeStore } = await import("../../../lib/store/localStore");
    const { MemoryStorage } = await import("../../../lib/store/memoryStorage");
    const { setLang, setNotation } = await import("../../../lib/texts/texts");
    configureStore({ storage: new MemoryStorage(), events: null });
    let notified = 0;
    subscribeStore(() => notified++);
    setNotation("tenkey");
    setLang("en");
    expect(readSettings()).toMatchObject({ lang: "en", cmdNotation: "std" });
    setNotation("tenkey");
    expect(readSettings()).toMatchObject({ lang: "en", cmdNotation: "tenkey" });
    setLang("ko");
    expect(readSettings()).toMatchObject({ lang: "ko", cmdNotation: "tenkey" });
    await Promise.resolve();
    expect(notified).toBeGreaterThan(0);
  });
});

describe("area text files", () => {
  it("keeps each key in one area file only", async () => {
    const { AREA_TABLES } = await import("../../../lib/texts/langTables");
    const owner = new Map<string, string>();
    const clashes: string[] = [];
    for (const [area, table] of Object.entries(AREA_TABLES)) {
      for (const key of Object.keys(table)) {
        const first = owner.get(key);
        if (first) clashes.push(`${key}: ${first} and ${area}`);
        else owner.set(key, area);
      }
    }
    expect(clashes).toEqual([]);
  });
});
