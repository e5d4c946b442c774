/*
 * Gives a test a directory that lives as long as its TempDir object, readers that return a file
 * whole or line by line, and a rectangle painter for RGBA frames.
 */
#pragma once
// Shared fixtures of the scanner tests: a private temporary folder, frame painters and a
// recording event sink.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/rgba_frame.h"
#include "platform/fake/fake_capture.h"

namespace toravel::testing_support {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("scanner-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the test program.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> lines_of(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline void fill_rect(RgbaFrame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
                      std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (std::uint32_t y = y0; y < y0 + h && y < f.height; ++y)
    for (std::uint32_t x = x0; x < x0 + w && x < f.width; ++x) {
      // Widening y first keeps the offset out of 32-bit arithmetic. In a frame 4 wide, pixel (2,
      // 1) starts at byte (1 * 4 + 2) * 4 = 24.
      std::uint8_t* p = f.pixels.data() + (std::size_t{y} * f.width + x) * 4;
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 255;
    }
}

using fake::solid_frame;

}  // namespace toravel::testing_support
