// toravel-recognize [--game tekken8|sf6] [--assets DIR] FILE.png...
// Reads each picture as a captured frame and prints one JSON line: the game, both fighters'
// roster names, and the round marks (TEKKEN 8) or the control types, YOU side and result
// heading (Street Fighter 6). Without --game both games are tried and the better reading is shown.
// --assets reads with the four recognition documents of DIR instead of the compiled-in ones.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "image_codec/image_codec.h"
#include "round_marks/round_marks.h"
#include "tmpl_match/sf6/sf6_markers.h"
#include "tmpl_match/sf6/sf6_names.h"
#include "tmpl_match/strip_reader.h"
#include "template_builder.h"

namespace {

using toravel::Json;

// The documents read with: the compiled-in ones unless --assets named a folder.
struct Documents {
  const toravel::NameAssets* t8 = nullptr;
  const toravel::Sf6Assets* sf6 = nullptr;
  const toravel::ResultTemplate* result = nullptr;
  const toravel::YouTemplate* you = nullptr;
};
Documents g_docs;

struct Reading {
  Json doc;
  int found = 0;  // how much the reading saw, to choose between games
};

Reading read_tekken8(const toravel::RgbaFrame& f) {
  Reading r;
  const toravel::FighterNamesRead names = toravel::read_fighter_names(f, g_docs.t8);
  Json fighters = Json::object();
  fighters["left"] = names.left ? Json(names.left->name) : Json(nullptr);
  fighters["right"] = names.right ? Json(names.right->name) : Json(nullptr);
  r.found += names.left.has_value() + names.right.has_value();
  Json scores = Json::object();
  scores["left"] = names.left ? Json(static_cast<double>(names.left->score)) : Json(nullptr);
  scores["right"] = names.right ? Json(static_cast<double>(names.right->score)) : Json(nullptr);
  r.doc["game"] = "tekken8";
  r.doc["fighters"] = fighters;
  r.doc["scores"] = scores;
  r.doc["online"] = names.online;
  r.doc["trace"] = names.trace;
  const auto marks = toravel::round_marks_read(f);
  if (marks) {
    std::string games;
    for (bool won : marks->games) games += won ? 'W' : 'L';
    r.doc["roundMarks"] = {{"games", games}, {"ranked", marks->ranked}, {"capped", marks->capped}};
    ++r.found;
  } else {
    r.doc["roundMarks"] = nullptr;
  }
  return r;
}

const char* control_text(toravel::ControlType c) {
  switch (c) {
    case toravel::ControlType::Classic: return "classic";
    case toravel::ControlType::Modern: return "modern";
    default: return "unclassified";
  }
}

Reading read_sf6(const toravel::RgbaFrame& f) {
  Reading r;
  const toravel::Sf6FighterNames names = toravel::sf6_read_both(f, g_docs.sf6);
  Json fighters = Json::object(), control = Json::object();
  fighters["left"] = names.left ? Json(names.left->roster) : Json(nullptr);
  fighters["right"] = names.right ? Json(names.right->roster) : Json(nullptr);
  control["left"] = names.left ? Json(control_text(names.left->control)) : Json(nullptr);
  control["right"] = names.right ? Json(control_text(names.right->control)) : Json(nullptr);
  r.found += names.left.has_value() + names.right.has_value();
  r.doc["game"] = "sf6";
  r.doc["fighters"] = fighters;
  r.doc["control"] = control;
  r.doc["trace"] = names.trace;
  // The marker counts only when exactly one box holds it, as the scan loop decides.
  Json you = nullptr;
  if (const toravel::YouTemplate* t = g_docs.you) {
    const bool right = toravel::sf6_you_score(f, *t, t->right) >= t->pass;
    const bool left = toravel::sf6_you_score(f, *t, t->left) >= t->pass;
    if (right != left) you = right ? "R" : "L";
  }
  r.doc["you"] = you;
  r.found += !you.is_null();
  const toravel::Sf6ResultDetect res = toravel::sf6_result_detect(f, g_docs.result);
  r.doc["result"] = res.hit;
  r.doc["resultScore"] = static_cast<double>(res.score);
  r.found += res.hit;
  return r;
}

int usage() {
  std::fprintf(stderr, "usage: toravel-recognize [--game tekken8|sf6] [--assets DIR] FILE.png...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string game, assets;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--game" && i + 1 < argc) {
      game = argv[++i];
      if (game != "tekken8" && game != "sf6") return usage();
    } else if (a.rfind("--game=", 0) == 0) {
      game = a.substr(7);
      if (game != "tekken8" && game != "sf6") return usage();
    } else if (a == "--assets" && i + 1 < argc) {
      assets = argv[++i];
    } else if (a == "--help" || a == "-h") {
      return usage();
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return usage();
  g_docs = {toravel::name_assets(), toravel::sf6_assets(), toravel::result_template(), toravel::you_template()};
  std::optional<toravel::RecognitionDocuments> loaded;
  if (!assets.empty()) {
    auto d = toravel::load_recognition_documents(assets);
    if (!d) {
      std::fprintf(stderr, "toravel-recognize: %s\n", d.error().c_str());
      return 2;
    }
    loaded = std::move(*d);
    g_docs = {&loaded->t8, &loaded->sf6, &loaded->result, &loaded->you};
  }
  int status = 0;
  for (const std::string& path : files) {
    Json line;
    auto frame = toravel::read_png_frame(path);
    if (!frame) {
      line = Json{{"file", path}, {"error", frame.error()}};
      status = 1;
    } else {
      Reading r;
      if (game == "tekken8") {
        r = read_tekken8(*frame);
      } else if (game == "sf6") {
        r = read_sf6(*frame);
      } else {
        Reading t8 = read_tekken8(*frame), sf6 = read_sf6(*frame);
        r = sf6.found > t8.found ? std::move(sf6) : std::move(t8);
      }
      line = std::move(r.doc);
      line["file"] = path;
    }
    std::printf("%s\n", toravel::to_compact_json(line).c_str());
  }
  return status;
}
