/*
 * Pins the exact text of the scan traces and reports, and the rules that keep their files and
 * reports small. The pure formatters are compared with literal JSON, while the file writers run
 * against a fresh TempDir and are judged by reading the files back. The miss-report tests feed
 * MissRecord values through build_miss_report and check the returned text, in part also the copy
 * left in ScannerState. No folder or state passes from one test to another, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/scan/scan_trace.h"
#include "lib/scan/scanner_state.h"
#include "scanner/test_support.h"

namespace toravel {
namespace {
namespace fs = std::filesystem;
using namespace testing_support;

TEST(TraceText, SanitiserAndKindFilter) {
  // The limit counts characters kept, not read: the quote, backslash and line feed drop out first,
  // so a, b and c fill the 3 and d is cut.
  EXPECT_EQ(sanitize_trace_text("a\"b\\c\nd", 3), "abc");
  EXPECT_EQ(sanitize_trace_text("x\x7f\xc2\x85y\xc2\xa0z", 10), "xy\xc2\xa0z");  // U+0085 dropped, U+00A0 kept
  EXPECT_EQ(sanitize_trace_text("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 2), "\xe6\x97\xa5\xe6\x9c\xac");
  EXPECT_EQ(sanitize_trace_text("a\xff" "b", 10), "a\xef\xbf\xbd" "b");  // invalid byte → U+FFFD
  EXPECT_EQ(keep_trace_kind_chars("vs screen_2!"), "vsscreen2");
  EXPECT_EQ(marks_to_wl({true, false, true}), "WLW");
  EXPECT_EQ(marks_to_wl({}), "");
}

TEST(TraceLines, MembersInTheirOrder) {
  EXPECT_EQ(front_trace_line(5, "switch", 12.6, true),
            R"({"dumpedAt":5,"reason":"front","kind":"switch","ms":13,"hidden":true})");
  EXPECT_EQ(gate_trace_line(5, "auto", false, "-"),
            R"({"dumpedAt":5,"reason":"gate","flag":"auto","value":false,"why":"-"})");
  EXPECT_EQ(recovered_trace_line(9, 0), R"({"dumpedAt":9,"reason":"capture-recovered","blankMs":0})");
  EXPECT_EQ(tick_dump_line(7, "gap", {R"({"t":1})", R"({"t":2})"}),
            R"({"dumpedAt":7,"reason":"gap","ticks":[{"t":1},{"t":2}]})");
  // Distinct numbers make a swapped member visible in the expected text. The fragment's kind then
  // decides what follows: an empty one gives scan false, CaptureFailed adds only capture, Read
  // adds the text and its three flags.
  TickFields f{1000, 1, 2, 3, 4, 5, 6, true, false};
  EXPECT_EQ(tick_record_text(f, ScanFragment{}),
            R"({"t":1000,"gap":1,"find":2,"cap":3,"mat":4,"mis":5,"tick":6,"det":true,"auto":false,"scan":false})");
  EXPECT_EQ(tick_record_text(f, ScanFragment{ScanFragmentKind::CaptureFailed}),
            R"({"t":1000,"gap":1,"find":2,"cap":3,"mat":4,"mis":5,"tick":6,"det":true,"auto":false,"scan":true,"capture":"failed"})");
  EXPECT_EQ(tick_record_text(f, ScanFragment{ScanFragmentKind::Read, "L=\"x\"", true, false, true}),
            R"({"t":1000,"gap":1,"find":2,"cap":3,"mat":4,"mis":5,"tick":6,"det":true,"auto":false,"scan":true,"tmpl":"L=\"x\"","online":true,"accept":false,"fired":true})");
  EXPECT_EQ(debug_entry_text(12'345, "t", true, true, false),
            R"({"ts":12,"tmpl":"t","online":true,"accept":true,"fired":false})");
  // Here quotes turn into apostrophes and the line feed into a space, while the backslash stays
  // and is escaped; sanitize_trace_text drops all three.
  EXPECT_EQ(round_marks_trace_line(42, std::string("WL|true|false"), true, 1920, 1080, "a \"b\"\nc\\d"),
            R"({"ts":42,"key":"WL|true|false","adopted":true,"w":1920,"h":1080,"debug":"a 'b' c\\d"})");
  EXPECT_EQ(round_marks_trace_line(42, std::nullopt, false, 1, 2, ""),
            R"({"ts":42,"key":null,"adopted":false,"w":1,"h":2,"debug":""})");
  EXPECT_EQ(round_marks_frame_name(42, false, std::nullopt), "42_raw_none.jpg");
  EXPECT_EQ(round_marks_frame_name(42, true, std::string("WL|true|false")), "42_adopt_WL_true_false.jpg");
}

TEST(ScanTraceFile, StartsOverPastTwoMebibytes) {
  TempDir dir;
  const fs::path file = dir.path() / kScanTraceFile;
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(2'097'152, 'x');
  }
  // The size is tested before the write. At exactly 2,097,152 bytes the file is not over the
  // limit, so the letter and its line feed make 2,097,154.
  append_scan_trace(dir.path(), "a");
  EXPECT_EQ(fs::file_size(file), 2'097'152u + 2);  // at the limit: kept
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << "y";  // now 2,097,155 bytes
  }
  append_scan_trace(dir.path(), R"({"x":1})");
  EXPECT_EQ(slurp(file), "{\"x\":1}\n");
  append_scan_trace(std::nullopt, "ignored");  // no folder: nothing, no crash
}

TEST(ScanTraceFile, GateLineCutsWhyAndDefaultsToDash) {
  TempDir dir;
  ScanTraceSink sink{dir.path(), [] { return std::int64_t{77}; }};
  trace_gate_change(sink, "auto", true, std::nullopt);
  trace_gate_change(sink, "auto", false, std::string(200, 'w') + "\"");
  auto lines = lines_of(dir.path() / kScanTraceFile);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"dumpedAt":77,"reason":"gate","flag":"auto","value":true,"why":"-"})");
  EXPECT_EQ(Json::parse(lines[1])["why"].get<std::string>(), std::string(160, 'w'));
}

TEST(DebugFile, RingOfTwentyJoinedByCommaAndLineFeed) {
  TempDir dir;
  TextRing ring(kDebugRingSize);
  for (int i = 0; i < 25; ++i) {
    // Twenty-five pushes into a ring of twenty push out entries 0 to 4. The file is rewritten from
    // the whole ring each time, so the last write leaves 5 to 24 as one JSON array.
    ring.push(debug_entry_text(i * 1000, std::to_string(i), false, true, false));
    write_debug_file(dir.path(), ring.items());
  }
  const std::string text = slurp(dir.path() / kScanDebugFile);
  Json doc = Json::parse(text);
  ASSERT_EQ(doc.size(), 20u);
  EXPECT_EQ(doc[0]["tmpl"], "5");
  EXPECT_EQ(doc[19]["ts"], 24);
  EXPECT_NE(text.find("},\n{"), std::string::npos);
}

TEST(RoundMarksTrace, FramesOnlyWithTheMarkerAndNewestHundredTwentyKept) {
  TempDir dir;
  int jpegs = 0;
  // Takes the place of an image encoder: it counts calls and leaves a small real file, so the
  // pruning has something to delete.
  auto writer = [&](const RgbaFrame&, const fs::path& p) {
    ++jpegs;
    std::ofstream(p) << "jpeg";
    return true;
  };
  {
    RoundMarksTracer off([&] { return std::optional<fs::path>(dir.path()); }, writer);
    off.trace(solid_frame(4, 4, 0, 0, 0), std::nullopt, "d", false, 1);
    EXPECT_FALSE(off.frames_on());
    EXPECT_EQ(jpegs, 0);
    EXPECT_EQ(lines_of(dir.path() / "round-marks" / "trace.jsonl").size(), 1u);
  }
  // The folder is already there because the first tracer wrote its trace line into it; an ofstream
  // would not create it.
  std::ofstream(dir.path() / "round-marks" / "round-marks-trace.on") << "";
  RoundMarksTracer on([&] { return std::optional<fs::path>(dir.path()); }, writer);
  // Stamps run from 1000 to 1124, so keeping 120 drops 1000 to 1004. Odd passes are adopted with a
  // key, even ones are raw without: 1005 comes from i = 5 and 1124 from i = 124.
  for (int i = 0; i < 125; ++i)
    on.trace(solid_frame(4, 4, 0, 0, 0), i % 2 ? std::optional<std::string>("WL|true|false") : std::nullopt,
             "d", i % 2 == 1, 1000 + i);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir.path() / "round-marks" / "frames"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 120u);
  EXPECT_EQ(names.front(), "1005_adopt_WL_true_false.jpg");
  EXPECT_EQ(names.back(), "1124_raw_none.jpg");

  RoundMarksTracer nowhere([] { return std::optional<fs::path>(); }, writer);
  nowhere.trace(solid_frame(4, 4, 0, 0, 0), std::nullopt, "d", false, 1);  // tracing off, no crash
}

TEST(RoundMarksTrace, RenamesTheTracePastTwoMebibytes) {
  TempDir dir;
  fs::create_directories(dir.path() / "round-marks");
  {
    std::ofstream out(dir.path() / "round-marks" / "trace.jsonl", std::ios::binary);
    // One byte over the limit, so the next trace call moves the file aside whole to trace.1.jsonl;
    // the scan trace above discards its content instead.
    out << std::string(2'097'153, 'x');
  }
  RoundMarksTracer t([&] { return std::optional<fs::path>(dir.path()); }, nullptr);
  t.trace(solid_frame(4, 4, 0, 0, 0), std::nullopt, "", false, 5);
  EXPECT_EQ(fs::file_size(dir.path() / "round-marks" / "trace.1.jsonl"), 2'097'153u);
  EXPECT_EQ(lines_of(dir.path() / "round-marks" / "trace.jsonl").size(), 1u);
}

// Makes a description whose parts can be sized one by one. tr_bytes counts twice, once per side,
// so 9000 adds 18,000 bytes of traces.
std::string description(std::size_t tr_bytes, std::size_t strips_bytes) {
  Json d = Json::object();
  d["sides"] = Json::array({Json{{"tr", std::string(tr_bytes, 't')}, {"side", 0}},
                            Json{{"tr", std::string(tr_bytes, 't')}, {"side", 1}}});
  d["strips"] = std::string(strips_bytes, 's');
  d["mode"] = "tekken-window";
  return to_compact_json(d);
}

TEST(MissReport, SortedMembersAndAlternateOnlyWithADifferentTime) {
  ScannerState state;
  MissRecord best{R"({"b":1})", 5000, 1, 10};
  // The alternate has the same time as the best record, 5000, so it is left out although its data
  // differs.
  auto r = build_miss_report(state, best, MissRecord{R"({"a":2})", 5000, 1, 99}, 61'000);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, R"({"data":{"b":1},"frames":{"bestReadableAtMs":5000},"src":"auto","ts":61})");
  // With another time the alternate appears: 4000 - 5000 gives dtMs -1000, and side 0 is L. Its
  // invalid data is only flagged, whereas invalid data in the best record prevents the report.
  r = build_miss_report(state, best, MissRecord{"not json", 4000, 0, 99}, 61'000);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r,
            R"({"alternate":{"atMs":4000,"dataOmitted":"invalid-json","dtMs":-1000,"ink":99,"kind":"failed-ink","side":"L"},)"
            R"("data":{"b":1},"frames":{"bestReadableAtMs":5000},"src":"auto","ts":61})");
  EXPECT_EQ(state.last_miss_report.get(), *r);
  EXPECT_FALSE(build_miss_report(state, MissRecord{"{", 1, 0, 0}, std::nullopt, 1));
  EXPECT_EQ(state.last_miss_report.get(), *r);  // unchanged
}

TEST(MissReport, ShrinksStepByStepUntilItFits) {
  struct Case {
    const char* what;
    std::size_t best_tr, best_strips, alt_tr, alt_strips;
    std::vector<const char*> present;  // JSON pointers that must remain
    std::vector<const char*> absent;
    std::vector<const char*> flags;
  };
  // The cases pile up in the order parts are given up: alternate strips, alternate data, primary
  // traces, primary strips. Case two is still too big after losing its strips, as two traces of
  // 12,000 bytes remain. Each flag tells a reader of the report what is gone.
  const Case cases[] = {
      {"alternate strips go first", 100, 100, 100, 20000, {"/alternate/data/sides", "/data/strips"}, {"/alternate/data/strips"},
       {"/alternate/stripsOmitted"}},
      {"then the alternate data", 100, 100, 12000, 20000, {"/data/strips", "/data/sides/0/tr"}, {"/alternate/data"},
       {"/alternate/stripsOmitted", "/alternate/dataOmitted"}},
      {"then the primary traces", 9000, 100, 100, 20000, {"/data/strips", "/data/sides/0/side"}, {"/data/sides/0/tr"},
       {"/frames/primaryTraceOmitted"}},
      {"then the primary strips", 9000, 20000, 12000, 20000, {"/data/sides/0/side", "/data/mode"}, {"/data/strips"},
       {"/frames/primaryTraceOmitted", "/frames/primaryStripsOmitted"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScannerState state;
    auto r = build_miss_report(state, MissRecord{description(c.best_tr, c.best_strips), 1000, 0, 1},
                               MissRecord{description(c.alt_tr, c.alt_strips), 2000, 1, 5}, 3000);
    ASSERT_TRUE(r);
    EXPECT_LE(r->size(), kMissReportLimit);
    Json doc = Json::parse(*r);
    for (auto p : c.present) EXPECT_TRUE(doc.contains(Json::json_pointer(p))) << p;
    for (auto p : c.absent) EXPECT_FALSE(doc.contains(Json::json_pointer(p))) << p;
    for (auto p : c.flags) EXPECT_EQ(doc.at(Json::json_pointer(p)), true) << p;
  }
  // Primary data whose other members alone are too big: it goes, and the text is kept anyway.
  ScannerState state;
  Json big = Json::object();
  big["other"] = std::string(20000, 'o');
  auto r = build_miss_report(state, MissRecord{to_compact_json(big), 1000, 0, 1}, std::nullopt, 3000);
  ASSERT_TRUE(r);
  Json doc = Json::parse(*r);
  EXPECT_FALSE(doc.contains("data"));
  EXPECT_EQ(doc["frames"]["primaryDataOmitted"], true);
}

TEST(ScannerReports, ManualReportOnlyWithADescription) {
  ScannerState state;
  state.last_miss_report.set(std::string("old"));
  EXPECT_FALSE(store_manual_report(state, "manual", std::nullopt, 5000));
  EXPECT_EQ(state.last_miss_report.get(), "old");
  // 5999 ms is cut to second 5, not rounded to 6. The members stay in the order src, ts, data,
  // unlike the sorted miss report.
  auto r = store_manual_report(state, "manual", std::string(R"({"sides":[]})"), 5999);
  EXPECT_EQ(r, R"({"src":"manual","ts":5,"data":{"sides":[]}})");
  EXPECT_EQ(state.last_miss_report.get(), r);
}

}  // namespace
}  // namespace toravel
