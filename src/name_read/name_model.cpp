/*
 * Turns cropped player names into text in two stages. Preparation enlarges a crop, reduces it to
 * black ink on white, cuts it to the text and adds a white border. Recognition then loads each
 * model in turn, scales every image to height 48, runs it as a tensor and decodes the scores
 * through the model's class table. Images are run one at a time, so their widths may differ.
 * Results stay in image order, and a failure in either model ends the whole recognition with an
 * error.
 */
#include "name_read/name_model.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/utf8_text.h"
#include "name_read/ort_api.h"
#include "ocr_win/image_ops.h"

namespace toravel {

// --- preparation ---

GrayImage name_binarize(const RgbaFrame& image) {
  // An incomplete frame gives a 0x0 image. Cropping passes that through and padding makes it a
  // blank white one, so the crop still fills its place in the list.
  GrayImage out;
  if (!rgba_frame_complete(image)) return out;
  out.width = image.width;
  out.height = image.height;
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  out.pixels.resize(n);
  const std::uint8_t* p = image.pixels.data();
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    // The darkest channel measures brightness and the spread measures colour. (230,225,220) has
    // minimum 220 and spread 10, so it is ink; (255,255,200) also passes the brightness test, but
    // its spread of 55 makes it background.
    const std::uint8_t mn = std::min({p[0], p[1], p[2]});
    const std::uint8_t mx = std::max({p[0], p[1], p[2]});
    // Player names are drawn bright and colourless; everything else is background.
    out.pixels[i] = (mn >= 200 && mx - mn <= 40) ? 0 : 255;
  }
  return out;
}

// Keeps the first run of text from the left and drops whatever follows a gap about as wide as the
// text is tall. It needs width * height pixels.
GrayImage name_crop_to_text(const GrayImage& image) {
  const std::uint32_t w = image.width, h = image.height;
  std::vector<std::uint32_t> column_ink(w, 0);
  std::int64_t first_row = -1, last_row = -1;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * w];
    bool any = false;
    for (std::uint32_t x = 0; x < w; ++x) {
      if (row[x] < 128) {
        ++column_ink[x];
        any = true;
      }
    }
    if (any) {
      if (first_row < 0) first_row = y;
      last_row = y;
    }
  }
  // Counts from the first to the last inked row, blank rows between them included: rows 10 to 33
  // give 24. Without ink the image height stands in.
  const std::uint32_t text_height =
      first_row < 0 ? h : static_cast<std::uint32_t>(last_row - first_row + 1);
  // The larger of 8 and the text height, so very low text is not cut at ordinary letter spacing.
  const std::uint32_t gap_limit = text_height < 9 ? 8 : text_height;
  std::uint32_t j = 0;
  while (j < w && column_ink[j] == 0) ++j;
  // No ink at all: the image is returned uncropped.
  if (j == w) return image;
  // t is the last inked column seen and gap the number of blank columns since then.
  std::uint32_t t = j, gap = 0;
  // With a limit of 24, a gap of 23 blank columns is bridged and the 24th ends the scan. t still
  // marks the last ink before the gap.
  for (std::uint32_t x = j; x < w; ++x) {
    if (column_ink[x] > 0) {
      t = x;
      gap = 0;
    } else if (++gap == gap_limit) {
      break;
    }
  }
  // Leaves up to four columns of margin on each side, clamped to the image. Ink from column 10 to
  // 50 gives from = 6 and an exclusive to = 55, so 49 columns are kept.
  const std::uint32_t from = j >= 4 ? j - 4 : 0;
  // The sum is done in 64 bits so it cannot wrap before the clamp.
  const std::uint32_t to = std::min<std::uint64_t>(w, std::uint64_t{t} + 5);
  GrayImage out;
  out.width = to - from;
  // Only the width is cropped; all rows are kept, so the vertical position of the text is
  // unchanged.
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(out.width) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::copy_n(&image.pixels[static_cast<std::size_t>(y) * w + from], out.width,
                &out.pixels[static_cast<std::size_t>(y) * out.width]);
  }
  return out;
}

// The border is added on all four sides: 100x30 with a border of 20 becomes 140x70. Starting all
// white means only the original rows need copying.
GrayImage name_pad_white(const GrayImage& image, std::uint32_t border) {
  GrayImage out;
  out.width = image.width + 2 * border;
  out.height = image.height + 2 * border;
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 255);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::copy_n(&image.pixels[static_cast<std::size_t>(y) * image.width], image.width,
                &out.pixels[static_cast<std::size_t>(y + border) * out.width + border]);
  }
  return out;
}

GrayImage name_model_prepare(const RgbaFrame& crop) {
  // Enlarging comes before the threshold, so the ink edges follow interpolated values and not the
  // coarse original pixels.
  const RgbaFrame big =
      resize_rgba(crop, crop.width * 3, crop.height * 3, ResizeFilter::Lanczos3);
  return name_pad_white(name_crop_to_text(name_binarize(big)));
}

// Pair i lands at positions 2i and 2i + 1; callers rely on this order to match texts to crops.
std::vector<GrayImage> prepare_model_inputs(const std::vector<std::array<RgbaFrame, 2>>& crops) {
  std::vector<GrayImage> out;
  out.reserve(crops.size() * 2);
  for (const auto& pair : crops) {
    out.push_back(name_model_prepare(pair[0]));
    out.push_back(name_model_prepare(pair[1]));
  }
  return out;
}

GrayImage name_resize_h48(const GrayImage& image) {
  // Guards the division below.
  if (image.height == 0) return image;
  // Keeps the aspect ratio: 140x70 gives 48 * 140 / 70 = 96 columns. A 10x70 image would give 7
  // and is widened to the minimum of 16.
  const float ratio = 48.0f * static_cast<float>(image.width) / static_cast<float>(image.height);
  const std::uint32_t w = std::max<std::uint32_t>(16, static_cast<std::uint32_t>(std::round(ratio)));
  if (image.height == 48 && image.width == w) return image;
  GrayImage out;
  out.width = w;
  out.height = 48;
  out.pixels.resize(static_cast<std::size_t>(w) * 48);
  resize_gray(image.pixels.data(), image.width, image.height, out.pixels.data(), w, 48,
              ResizeFilter::Triangle);
  return out;
}

// Ink 0 becomes -1 and white 255 becomes +1. The planes follow one another, so pixel i is found at
// i, plane + i and 2 * plane + i.
std::vector<float> name_model_tensor(const GrayImage& image) {
  const std::size_t plane = static_cast<std::size_t>(image.width) * image.height;
  std::vector<float> t(plane * 3, 0.0f);
  for (std::size_t i = 0; i < plane; ++i) {
    const float x = (static_cast<float>(image.pixels[i]) / 255.0f - 0.5f) * 2.0f;
    t[i] = x;
    t[plane + i] = x;
    t[2 * plane + i] = x;
  }
  return t;
}

// --- decoding ---

Result<std::vector<std::string>> name_class_table(std::string_view dict) {
  if (!is_valid_utf8(dict)) return err("dict.txt is not valid UTF-8");
  // Index 0 is reserved for the CTC blank, so the first dictionary line is class 1. The position
  // of each entry must match the model's class numbers.
  std::vector<std::string> table{""};
  std::size_t pos = 0;
  // "a\nb\n" gives the entries "a" and "b": a final newline adds nothing. An empty line in the
  // middle does keep an empty entry, because dropping it would shift every later class.
  while (pos < dict.size()) {
    std::size_t end = dict.find('\n', pos);
    const bool last = end == std::string_view::npos;
    if (last) end = dict.size();
    std::string_view entry = dict.substr(pos, end - pos);
    while (!entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
    table.emplace_back(entry);
    pos = end + 1;
  }
  // The space is the last class, one past the dictionary entries.
  table.emplace_back(" ");
  return table;
}

// Takes the best class of each step, merges direct repeats and drops blanks. Best classes 5, 5, 0,
// 5, 7 give table[5], table[5], table[7]: the blank between the fives is what makes a double
// letter. The scores must hold steps * classes values.
std::string ctc_greedy_decode(const float* scores, std::size_t steps, std::size_t classes,
                              const std::vector<std::string>& table) {
  std::string text;
  if (classes == 0) return text;
  std::size_t prev = 0;
  for (std::size_t t = 0; t < steps; ++t) {
    const float* s = scores + t * classes;
    // The comparison is strict, so a tie goes to the lower class number.
    std::size_t k = 0;
    float best = s[0];
    for (std::size_t c = 1; c < classes; ++c) {
      if (s[c] > best) {
        best = s[c];
        k = c;
      }
    }
    // A class beyond the table adds no text, but it still becomes prev and so separates repeats as
    // a blank does.
    if ((t == 0 || k != prev) && k != 0 && k < table.size()) text += table[k];
    prev = k;
  }
  return text;
}

// --- running the models ---

namespace {

// Upper limit for reading dict.txt, 16 MiB.
constexpr std::size_t kMaxDictBytes = 16u << 20;

// An owned runtime object, released through its table slot.
template <class T>
class Owned {
 public:
  // The table is held by reference and used again in the destructor, so it must outlive this
  // object.
  Owned(const OrtApiTable& api, ort::Slot release) : api_(api), release_(release) {}
  ~Owned() {
    if (p_) api_.fn<ort::ReleaseFn<T>>(release_)(p_);
  }
  // A copy would release the same runtime object twice.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  // For the runtime call that creates the object. Use it on an empty holder only, since an object
  // already held would be overwritten without being released.
  T** out() { return &p_; }
  T* get() const { return p_; }

 private:
  const OrtApiTable& api_;
  ort::Slot release_;
  T* p_ = nullptr;
};

// The message of a failed call, with the status released; nullopt on success.
std::optional<std::string> failed(const OrtApiTable& api, ort::OrtStatus* status) {
  // A null status means success. Otherwise the message is copied first, because releasing the
  // status also frees its text.
  if (!status) return std::nullopt;
  std::string msg = api.fn<ort::GetErrorMessageFn>(ort::kGetErrorMessage)(status);
  api.fn<ort::ReleaseFn<ort::OrtStatus>>(ort::kReleaseStatus)(status);
  return msg;
}

// Returns the name of the model's first input or output, which the run call needs to address it.
// Further ones are ignored.
Result<std::string> io_name(const OrtApiTable& api, ort::OrtSession* session, bool input) {
  ort::OrtAllocator* alloc = nullptr;
  if (auto e = failed(api, api.fn<ort::GetAllocatorWithDefaultOptionsFn>(
                               ort::kGetAllocatorWithDefaultOptions)(&alloc))) {
    return err(*e);
  }
  std::size_t count = 0;
  auto count_fn = api.fn<ort::SessionGetCountFn>(input ? ort::kSessionGetInputCount
                                                       : ort::kSessionGetOutputCount);
  if (auto e = failed(api, count_fn(session, &count))) return err(*e);
  if (count == 0) return err(input ? "the model has no input" : "the model has no output");
  char* name = nullptr;
  auto name_fn = api.fn<ort::SessionGetNameFn>(input ? ort::kSessionGetInputName
                                                     : ort::kSessionGetOutputName);
  if (auto e = failed(api, name_fn(session, 0, alloc, &name))) return err(*e);
  // The name is copied so that the runtime's own string can go back to the allocator it came from.
  std::string out = name ? name : "";
  if (name) (void)failed(api, api.fn<ort::AllocatorFreeFn>(ort::kAllocatorFree)(alloc, name));
  return out;
}

// One model over every image.
Result<std::vector<std::string>> run_model(const OrtApiTable& api,
                                           const std::filesystem::path& dir,
                                           const std::vector<GrayImage>& images) {
  // Owned objects are released in reverse order of declaration, on early error returns too, so the
  // session goes before its options.
  Owned<ort::OrtSessionOptions> opts(api, ort::kReleaseSessionOptions);
  if (auto e = failed(api, api.fn<ort::CreateSessionOptionsFn>(ort::kCreateSessionOptions)(
                               opts.out()))) {
    return err(*e);
  }
  if (auto e = failed(api, api.fn<ort::SetIntraOpNumThreadsFn>(ort::kSetIntraOpNumThreads)(
                               opts.get(), 1))) {
    return err(*e);
  }
  if (api.append_cpu) (void)failed(api, api.append_cpu(opts.get(), 1));  // optional
  Owned<ort::OrtSession> session(api, ort::kReleaseSession);
  const std::string model_path = (dir / std::string(kModelFile)).string();
  if (auto e = failed(api, api.fn<ort::CreateSessionFn>(ort::kCreateSession)(
                               api.env, model_path.c_str(), opts.get(), session.out()))) {
    return err(*e);
  }
  // Each model folder has its own dictionary, because the class numbers belong to that model.
  auto dict = read_file(dir / std::string(kDictFile), kMaxDictBytes);
  if (!dict) return err(dict.error());
  auto table = name_class_table(*dict);
  if (!table) return err(table.error());
  auto in_name = io_name(api, session.get(), true);
  if (!in_name) return err(in_name.error());
  auto out_name = io_name(api, session.get(), false);
  if (!out_name) return err(out_name.error());

  // Tells the runtime that the input buffers handed over below lie in ordinary CPU memory.
  Owned<ort::OrtMemoryInfo> mem(api, ort::kReleaseMemoryInfo);
  if (auto e = failed(api, api.fn<ort::CreateCpuMemoryInfoFn>(ort::kCreateCpuMemoryInfo)(
                               ort::kArenaAllocator, ort::kMemTypeDefault, mem.out()))) {
    return err(*e);
  }
  std::vector<std::string> texts;
  texts.reserve(images.size());
  for (const GrayImage& prepared : images) {
    const GrayImage img = name_resize_h48(prepared);
    // The input tensor uses this buffer in place without copying it. The vector is declared before
    // the tensor, so it outlives it, and it must not be resized until the run is over.
    std::vector<float> data = name_model_tensor(img);
    // One image, three planes, height 48: a width of 96 gives {1, 3, 48, 96}, or 13824 floats.
    const std::int64_t shape[4] = {1, 3, 48, static_cast<std::int64_t>(img.width)};
    Owned<ort::OrtValue> input(api, ort::kReleaseValue);
    if (auto e = failed(api, api.fn<ort::CreateTensorWithDataFn>(
                                 ort::kCreateTensorWithDataAsOrtValue)(
                                 mem.get(), data.data(), data.size() * sizeof(float), shape, 4,
                                 ort::kFloat, input.out()))) {
      return err(*e);
    }
    const char* in_names[1] = {in_name->c_str()};
    const char* out_names[1] = {out_name->c_str()};
    const ort::OrtValue* inputs[1] = {input.get()};
    // Left null so that the runtime allocates the output itself; its size depends on the model and
    // the input width.
    Owned<ort::OrtValue> output(api, ort::kReleaseValue);
    if (auto e = failed(api, api.fn<ort::RunFn>(ort::kRun)(session.get(), nullptr, in_names,
                                                            inputs, 1, out_names, 1,
                                                            output.out()))) {
      return err(*e);
    }
    Owned<ort::OrtTensorTypeAndShapeInfo> info(api, ort::kReleaseTensorTypeAndShapeInfo);
    if (auto e = failed(api, api.fn<ort::GetTensorTypeAndShapeFn>(ort::kGetTensorTypeAndShape)(
                                 output.get(), info.out()))) {
      return err(*e);
    }
    int type = 0;
    if (auto e = failed(api, api.fn<ort::GetTensorElementTypeFn>(ort::kGetTensorElementType)(
                                 info.get(), &type))) {
      return err(*e);
    }
    // The scores are read through a float pointer below, so another element type would be misread.
    if (type != ort::kFloat) return err("the model output is not a float tensor");
    std::size_t rank = 0;
    if (auto e = failed(api, api.fn<ort::GetDimensionsCountFn>(ort::kGetDimensionsCount)(
                                 info.get(), &rank))) {
      return err(*e);
    }
    // The contract is [1, T, C]; anything flatter cannot be decoded.
    if (rank < 3) return err(fmt::format("the model output has {} dimensions, not [1, T, C]", rank));
    std::vector<std::int64_t> dims(rank);
    if (auto e = failed(api, api.fn<ort::GetDimensionsFn>(ort::kGetDimensions)(info.get(),
                                                                              dims.data(), rank))) {
      return err(*e);
    }
    std::size_t count = 0;
    if (auto e = failed(api, api.fn<ort::GetTensorShapeElementCountFn>(
                                 ort::kGetTensorShapeElementCount)(info.get(), &count))) {
      return err(*e);
    }
    // A zero or negative dimension counts as 0 and leads to an empty text, not an error.
    const std::size_t steps = dims[1] > 0 ? static_cast<std::size_t>(dims[1]) : 0;
    const std::size_t classes = dims[2] > 0 ? static_cast<std::size_t>(dims[2]) : 0;
    // The raw pointer carries no length, so the element count is checked before decoding. Dividing
    // avoids an overflow in steps * classes: 40 steps of 100 classes with only 3999 elements gives
    // 3999 / 40 = 99, which is less than 100 and is refused.
    if (steps != 0 && classes > count / steps) return err("the model output is too small");
    void* raw = nullptr;
    if (auto e = failed(api, api.fn<ort::GetTensorMutableDataFn>(ort::kGetTensorMutableData)(
                                 output.get(), &raw))) {
      return err(*e);
    }
    // Something is pushed for every image, even an empty string, so texts[i] always belongs to
    // images[i].
    texts.push_back(steps && classes && raw ? ctc_greedy_decode(static_cast<const float*>(raw),
                                                                steps, classes, *table)
                                            : std::string());
  }
  return texts;
}

}  // namespace

Result<std::vector<std::vector<std::string>>> name_model_recognize(
    NameModelRuntime& runtime, const std::filesystem::path& ocr_folder,
    const std::vector<GrayImage>& images) {
  // The runtime must be started before any model is loaded, and a failed start is reported without
  // trying one.
  auto api = runtime.start(ocr_folder);
  if (!api) return err(api.error());
  // One list per image; the outer loop over the models appends to each, so the inner order follows
  // kModelNames.
  std::vector<std::vector<std::string>> out(images.size());
  for (const char* model : kModelNames) {
    auto texts = run_model(**api, ocr_folder / model, images);
    // The error names the model. Texts already collected from an earlier model are discarded.
    if (!texts) return err(fmt::format("{}: {}", model, texts.error()));
    // The indexing relies on run_model returning exactly one text per image when it succeeds.
    for (std::size_t i = 0; i < images.size(); ++i) out[i].push_back(std::move((*texts)[i]));
  }
  return out;
}

// Uses the runtime passed at construction, which is held by reference and must outlive this
// object.
Result<std::vector<std::vector<std::string>>> OrtNameModels::recognize(
    const std::filesystem::path& ocr_folder, const std::vector<GrayImage>& images) {
  return name_model_recognize(runtime_, ocr_folder, images);
}

}  // namespace toravel
