#pragma once
// Builds the four recognition documents (t8_names.json, sf6_names.json, sf6_result.json,
// sf6_you.json) from a player's own labelled captures of the games, then checks them by reading
// every capture back with the real readers.
//
// The manifest (JSON, paths relative to its folder):
//   {"captures": [
//      {"file": "t8-001.png", "game": "tekken8", "left": "Jin", "right": "Kazuya"},
//      {"file": "sf6-001.png", "game": "sf6", "left": "Ryu", "right": "M.Bison"},
//      {"file": "you-001.png", "game": "sf6", "you": "L"},
//      {"file": "result-001.png", "game": "sf6", "result": true}],
//    "heldOut": ["t8-001.png"]}
// Labels are roster names as the readers print them. Held-out captures take no part in the
// build; they are only read back.
//
// What the documents hold besides glyph pictures (strip geometry, thresholds, look-alike lists,
// badge colours) comes from the base documents: a folder given by the caller, else the documents
// compiled into the program. A game's names keep their base pictures when the base documents
// read every versus capture of that game right (else every name with captures is rebuilt); a
// YOU side or the RESULT heading keeps its own when read right in every capture of it. So
// documents rebuilt from the pictures they were made from come out byte for byte the same.
//
// Nothing is written when any capture is refused; the refusals say why, one line per file.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/sf6/sf6_assets.h"

namespace toravel {

struct TemplateBuildReport {
  std::vector<std::string> refusals;  // "FILE: why" for every capture that cannot be used
  std::vector<std::string> misses;    // "FILE: what was read, with the scores" after the build
  std::vector<std::string> built;     // what changed from the base documents
  std::size_t captures = 0;           // used for the build
  std::size_t heldOut = 0;
  bool written = false;
};

// Reads the manifest and its captures, builds, writes the four documents into out_dir (created
// when missing) and checks them. An unreadable manifest is one refusal.
TemplateBuildReport build_recognition_documents(const std::filesystem::path& manifest,
                                                const std::filesystem::path& out_dir,
                                                const std::optional<std::filesystem::path>& base_dir);

// The four documents of a folder, each through its reader's own loader.
struct RecognitionDocuments {
  NameAssets t8;
  Sf6Assets sf6;
  ResultTemplate result;
  YouTemplate you;
};
Result<RecognitionDocuments> load_recognition_documents(const std::filesystem::path& dir);

// The file names of the four documents, in the order above.
inline constexpr const char* kRecognitionDocumentFiles[4] = {"t8_names.json", "sf6_names.json",
                                                             "sf6_result.json", "sf6_you.json"};

}  // namespace toravel
