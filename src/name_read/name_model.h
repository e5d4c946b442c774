#pragma once
// The ONNX name recogniser: two CTC text-recognition models (`korean`, `eslav`) run with
// ONNX Runtime on every prepared name crop. The runtime is loaded at run time from the ocr
// resource folder only, started once per process, and its outcome is kept.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/rgba_frame.h"

namespace toravel {

// A prepared image: grey, one byte a pixel, ink 0 on white 255.
struct GrayImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// File names inside the ocr folder.
inline constexpr std::string_view kOrtLibraryFile = "libonnxruntime.so";
inline constexpr std::string_view kModelFile = "rec.onnx";
inline constexpr std::string_view kDictFile = "dict.txt";
inline constexpr const char* kModelNames[2] = {"korean", "eslav"};

struct OrtApiTable;  // our own declaration of the runtime's function table (ort_api.h)

// The process-wide outcome of starting the runtime: ready or an error text, set once; the
// folder of the first call decides. Tests build their own instance.
class NameModelRuntime {
 public:
  NameModelRuntime();
  ~NameModelRuntime();
  // Starts the runtime from `ocr_folder` on the first call; later calls return the outcome.
  Result<const OrtApiTable*> start(const std::filesystem::path& ocr_folder);

 private:
  std::once_flag once_;
  std::optional<std::string> error_;
  std::unique_ptr<OrtApiTable> api_;
};
NameModelRuntime& process_name_model_runtime();

// The model pass of a read, as the driver sees it. OrtNameModels is the real one.
class NameModels {
 public:
  virtual ~NameModels() = default;
  // Per image [korean text, eslav text], or one error text; all or nothing.
  virtual Result<std::vector<std::vector<std::string>>> recognize(
      const std::filesystem::path& ocr_folder, const std::vector<GrayImage>& images) = 0;
};

class OrtNameModels : public NameModels {
 public:
  explicit OrtNameModels(NameModelRuntime& runtime) : runtime_(runtime) {}
  Result<std::vector<std::vector<std::string>>> recognize(
      const std::filesystem::path& ocr_folder, const std::vector<GrayImage>& images) override;

 private:
  NameModelRuntime& runtime_;
};
NameModels& process_name_models();

// --- preparation ---
GrayImage name_model_prepare(const RgbaFrame& crop);
// Crops ordered frame 1 left, frame 1 right, frame 2 left, ...
std::vector<GrayImage> prepare_model_inputs(const std::vector<std::array<RgbaFrame, 2>>& crops);
GrayImage name_binarize(const RgbaFrame& image);
GrayImage name_crop_to_text(const GrayImage& image);
GrayImage name_pad_white(const GrayImage& image, std::uint32_t border = 20);
GrayImage name_resize_h48(const GrayImage& image);

// --- decoding ---
// Class table from dict.txt bytes: "" (blank), the entries, " ". Invalid UTF-8 is an error.
Result<std::vector<std::string>> name_class_table(std::string_view dict_bytes);
// Greedy CTC over T steps of C scores each (row-major).
std::string ctc_greedy_decode(const float* scores, std::size_t steps, std::size_t classes,
                              const std::vector<std::string>& table);
// The [1,3,48,W] input: x = (v / 255 - 0.5) * 2 in all three planes.
std::vector<float> name_model_tensor(const GrayImage& image48);

// Recognises with the runtime of `runtime` and the models in `ocr_folder`.
Result<std::vector<std::vector<std::string>>> name_model_recognize(
    NameModelRuntime& runtime, const std::filesystem::path& ocr_folder,
    const std::vector<GrayImage>& images);

}  // namespace toravel
