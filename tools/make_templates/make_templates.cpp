// toravel-make-templates [--base DIR] MANIFEST.json OUT_DIR
// Builds the four recognition documents from the labelled captures the manifest lists (see
// template_builder.h for its form), writes them into OUT_DIR and reads every capture back with
// them. Exit status: 0 all read right, 1 documents written but some capture misread, 2 nothing
// written (a capture refused, or bad arguments).
#include <cstdio>
#include <optional>
#include <string>

#include "template_builder.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: toravel-make-templates [--base DIR] MANIFEST.json OUT_DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> base;
  std::string args[2];
  int n = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--base" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--help" || a == "-h" || n == 2) {
      return usage();
    } else {
      args[n++] = a;
    }
  }
  if (n != 2) return usage();
  const toravel::TemplateBuildReport r = toravel::build_recognition_documents(args[0], args[1], base);
  for (const std::string& line : r.refusals) std::fprintf(stderr, "refused: %s\n", line.c_str());
  if (!r.written) {
    std::fprintf(stderr, "nothing written: %zu capture problem(s)\n", r.refusals.size());
    return 2;
  }
  for (const std::string& line : r.built) std::printf("built: %s\n", line.c_str());
  if (r.built.empty()) std::printf("built: nothing changed from the base documents\n");
  for (const std::string& line : r.misses) std::printf("miss: %s\n", line.c_str());
  std::printf("checked %zu build captures and %zu held out: %zu miss(es); documents in %s\n", r.captures,
              r.heldOut, r.misses.size(), args[1].c_str());
  return r.misses.empty() ? 0 : 1;
}
