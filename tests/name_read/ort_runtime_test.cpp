// The ONNX Runtime binding against the real library: the reported version, every slot of
// our own table declaration, the decoding rules through tiny committed models, and each
// failure the recogniser must turn into an error text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "name_read/name_model.h"
#include "name_read/ort_api.h"

namespace toravel {
namespace {

namespace fs = std::filesystem;

// Drives the ONNX Runtime binding at two levels: raw calls through the function table, and whole
// recognitions through name_model_recognize. Each recognition test builds a throwaway folder with
// a runtime link and a korean and an eslav model folder, then feeds it images whose columns select
// known classes, so the expected text can be worked out by hand. A NameModelRuntime remembers how
// its first start ended, which is why cases that must not affect each other use separate objects.
// Both paths below come from the build.
const fs::path kRuntimeDir = TORAVEL_TEST_OCR_DIR;
const fs::path kModels = TORAVEL_TEST_MODELS_DIR;

// The stream is a temporary that closes at the end of its statement, so the file is complete on
// return. Binary mode keeps the bytes as given, which the CRLF and broken UTF-8 dictionaries
// depend on.
void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A private ocr folder: the runtime (a link to the assembled one) and two model folders.
struct OcrDir {
  fs::path root;
  // Leftovers of an earlier run with the same name and process id are removed first, since
  // create_symlink throws when the link already exists. With runtime set to false the folder has
  // no library, and the test may put its own file there.
  explicit OcrDir(const std::string& name, bool runtime = true) {
    root = fs::temp_directory_path() / ("toravel-ocr-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    if (runtime) fs::create_symlink(kRuntimeDir / "libonnxruntime.so", root / "libonnxruntime.so");
  }
  // remove_all does not follow symbolic links, so the link goes and the shared runtime it points
  // to stays.
  ~OcrDir() { fs::remove_all(root); }
  // Fills one model folder and returns the object, so that both folders can be set up in one
  // chain. copy_file throws if rec.onnx is already there, so call it once per folder.
  OcrDir& model(const std::string& which, const std::string& model_file, const std::string& dict) {
    fs::create_directories(root / which);
    // An empty model_file leaves rec.onnx out but still writes the dictionary.
    if (!model_file.empty()) fs::copy_file(kModels / model_file, root / which / "rec.onnx");
    write(root / which / "dict.txt", dict);
    return *this;
  }
  // Like model(), but writes the given bytes as rec.onnx, for content that is no model at all.
  OcrDir& raw_model(const std::string& which, const std::string& bytes, const std::string& dict) {
    write(root / which / "rec.onnx", bytes);
    write(root / which / "dict.txt", dict);
    return *this;
  }
};

// A 48-high image whose column t makes the row-pick model score class classes[t] highest:
// white at that row, black in the other score rows. Class 0 columns are all white (a tie,
// which the lowest index wins).
GrayImage columns(const std::vector<int>& classes) {
  // The image is at least 16 columns wide. Columns past the end of the list stay white and so
  // count as class 0: two classes give 2 chosen columns and 14 blank ones.
  GrayImage g{static_cast<std::uint32_t>(std::max<std::size_t>(classes.size(), 16)), 48, {}};
  g.pixels.assign(std::size_t{g.width} * 48, 255);
  for (std::size_t t = 0; t < classes.size(); ++t) {
    if (classes[t] == 0) continue;
    // Six rows are scored, so classes 0 to 5 can be chosen. For class 2, row 2 stays 255 and rows
    // 0, 1, 3, 4 and 5 become 0; the rows below are left white.
    for (int row = 0; row < 6; ++row) {
      g.pixels[std::size_t(row) * g.width + t] = row == classes[t] ? 255 : 0;
    }
  }
  return g;
}

TEST(OrtVersionRule, AcceptsOnlySecondNumbersAbove21) {
  struct Case {
    const char* v;
    bool ok;
  };
  // The first number must be 1 and the second is compared as a number: 1.9 is refused although "9"
  // sorts after "21" as text. A higher first number, a missing second number and a null pointer
  // are refused too.
  const Case cases[] = {{"1.22.0", true}, {"1.31.1", true}, {"1.21.9", false}, {"1.9", false},
                        {"2.0.0", false}, {"1.", false},    {"x", false},      {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(ort_version_supported(c.v), c.ok) << (c.v ? c.v : "null");
}

// Names and digits are both accepted, with 1 for info and 4 for fatal. A null pointer and an
// unknown word both end at the error level.
TEST(OrtLogLevel, ReadsNamesAndNumbersAndDefaultsToErrors) {
  EXPECT_EQ(ort_log_level_from(nullptr), ort::kError);
  EXPECT_EQ(ort_log_level_from("verbose"), ort::kVerbose);
  EXPECT_EQ(ort_log_level_from("warning"), ort::kWarning);
  EXPECT_EQ(ort_log_level_from("1"), ort::kInfo);
  EXPECT_EQ(ort_log_level_from("4"), ort::kFatal);
  EXPECT_EQ(ort_log_level_from("loud"), ort::kError);
}

// Makes the calls of one recognition by hand, in the order the C interface needs: options,
// session, names, input tensor, run, output shape, output data, release. A slot declared at the
// wrong position would call another function, so each result is compared with a value known
// beforehand.
TEST(OrtRuntime, ReportsTheInstalledVersionAndAnswersEverySlotWeCall) {
  OcrDir dir("slots");
  NameModelRuntime runtime;
  auto started = runtime.start(dir.root);
  ASSERT_TRUE(started.ok()) << started.error();
  // The first star unwraps the Result and the second follows the pointer it holds to the table.
  const OrtApiTable& api = **started;
  EXPECT_EQ(api.version, TORAVEL_TEST_ORT_VERSION);
  EXPECT_TRUE(ort_version_supported(api.version.c_str()));
  // The environment is passed to session creation below, so the test stops here without it.
  ASSERT_NE(api.env, nullptr);
  EXPECT_NE(api.append_cpu, nullptr);

  // Status slots: what we create is what we read back.
  ort::OrtStatus* st = api.fn<ort::CreateStatusFn>(ort::kCreateStatus)(2, "probe message");
  ASSERT_NE(st, nullptr);
  // A status is null on success and an object on failure, which is why the calls below are
  // compared with nullptr. The message text belongs to the status and has to be read before the
  // release.
  EXPECT_EQ(api.fn<ort::GetErrorCodeFn>(ort::kGetErrorCode)(st), 2);
  EXPECT_STREQ(api.fn<ort::GetErrorMessageFn>(ort::kGetErrorMessage)(st), "probe message");
  api.fn<ort::ReleaseFn<ort::OrtStatus>>(ort::kReleaseStatus)(st);

  ort::OrtSessionOptions* opts = nullptr;
  ASSERT_EQ(api.fn<ort::CreateSessionOptionsFn>(ort::kCreateSessionOptions)(&opts), nullptr);
  EXPECT_EQ(api.fn<ort::SetIntraOpNumThreadsFn>(ort::kSetIntraOpNumThreads)(opts, 1), nullptr);
  EXPECT_EQ(api.append_cpu(opts, 1), nullptr);
  ort::OrtSession* session = nullptr;
  const std::string model = (kModels / "rowpick.onnx").string();
  ASSERT_EQ(api.fn<ort::CreateSessionFn>(ort::kCreateSession)(api.env, model.c_str(), opts,
                                                               &session),
            nullptr);
  std::size_t inputs = 0, outputs = 0;
  EXPECT_EQ(api.fn<ort::SessionGetCountFn>(ort::kSessionGetInputCount)(session, &inputs), nullptr);
  EXPECT_EQ(api.fn<ort::SessionGetCountFn>(ort::kSessionGetOutputCount)(session, &outputs), nullptr);
  EXPECT_EQ(inputs, 1u);
  EXPECT_EQ(outputs, 1u);
  // The default allocator belongs to the runtime and is not released. The two names below are
  // allocated from it and have to go back through the same allocator.
  ort::OrtAllocator* alloc = nullptr;
  ASSERT_EQ(api.fn<ort::GetAllocatorWithDefaultOptionsFn>(ort::kGetAllocatorWithDefaultOptions)(
                &alloc),
            nullptr);
  char* in_name = nullptr;
  char* out_name = nullptr;
  ASSERT_EQ(api.fn<ort::SessionGetNameFn>(ort::kSessionGetInputName)(session, 0, alloc, &in_name),
            nullptr);
  ASSERT_EQ(api.fn<ort::SessionGetNameFn>(ort::kSessionGetOutputName)(session, 0, alloc, &out_name),
            nullptr);
  EXPECT_STREQ(in_name, "x");
  EXPECT_STREQ(out_name, "y");

  ort::OrtMemoryInfo* mem = nullptr;
  ASSERT_EQ(api.fn<ort::CreateCpuMemoryInfoFn>(ort::kCreateCpuMemoryInfo)(
                ort::kArenaAllocator, ort::kMemTypeDefault, &mem),
            nullptr);
  const std::int64_t W = 17;
  std::vector<float> data(3 * 48 * W, -1.0f);
  // The tensor is laid out as channel, row, column. For row 2 the index is 2 * 17 + 2 = 36, which
  // is channel 0, row 2, column 2, and the value is 1.0. Everything else stays at -1, so each of
  // the six marked cells is the highest of its column.
  for (int row = 0; row < 6; ++row) data[row * W + row] = 0.5f * row;  // channel 0, column=row
  const std::int64_t shape[4] = {1, 3, 48, W};
  ort::OrtValue* input = nullptr;
  // The tensor wraps the vector's memory without copying it, so data must stay alive and keep its
  // size until input is released. The length is given in bytes: 3 * 48 * 17 = 2448 floats make
  // 9792.
  ASSERT_EQ(api.fn<ort::CreateTensorWithDataFn>(ort::kCreateTensorWithDataAsOrtValue)(
                mem, data.data(), data.size() * sizeof(float), shape, 4, ort::kFloat, &input),
            nullptr);
  const char* in_names[1] = {in_name};
  const char* out_names[1] = {out_name};
  const ort::OrtValue* in_values[1] = {input};
  // A null output asks the runtime to allocate the result, which then has to be released here. The
  // null second argument of the run means default run options.
  ort::OrtValue* output = nullptr;
  ASSERT_EQ(api.fn<ort::RunFn>(ort::kRun)(session, nullptr, in_names, in_values, 1, out_names, 1,
                                          &output),
            nullptr);
  ort::OrtTensorTypeAndShapeInfo* info = nullptr;
  ASSERT_EQ(api.fn<ort::GetTensorTypeAndShapeFn>(ort::kGetTensorTypeAndShape)(output, &info),
            nullptr);
  int type = 0;
  EXPECT_EQ(api.fn<ort::GetTensorElementTypeFn>(ort::kGetTensorElementType)(info, &type), nullptr);
  EXPECT_EQ(type, ort::kFloat);
  std::size_t rank = 0;
  EXPECT_EQ(api.fn<ort::GetDimensionsCountFn>(ort::kGetDimensionsCount)(info, &rank), nullptr);
  // This has to stop the test on another rank, because dims below has room for exactly three
  // values.
  ASSERT_EQ(rank, 3u);
  std::int64_t dims[3] = {};
  EXPECT_EQ(api.fn<ort::GetDimensionsFn>(ort::kGetDimensions)(info, dims, 3), nullptr);
  EXPECT_EQ(dims[0], 1);
  EXPECT_EQ(dims[1], W);
  EXPECT_EQ(dims[2], 6);
  std::size_t count = 0;
  EXPECT_EQ(api.fn<ort::GetTensorShapeElementCountFn>(ort::kGetTensorShapeElementCount)(info, &count),
            nullptr);
  EXPECT_EQ(count, std::size_t(W * 6));
  void* raw = nullptr;
  ASSERT_EQ(api.fn<ort::GetTensorMutableDataFn>(ort::kGetTensorMutableData)(output, &raw), nullptr);
  const float* y = static_cast<const float*>(raw);
  // The output has a row of six scores per image column. For t = 2 the index is 2 * 6 + 2 = 14,
  // column 2 and class 2, where the 1.0 written above must appear. With the two axes swapped the
  // values would not line up.
  for (int t = 0; t < 6; ++t) EXPECT_FLOAT_EQ(y[t * 6 + t], 0.5f * t) << t;  // [1, W, C]

  // The releases come after the last read of y, since that pointer looks into memory owned by
  // output.
  api.fn<ort::ReleaseFn<ort::OrtTensorTypeAndShapeInfo>>(ort::kReleaseTensorTypeAndShapeInfo)(info);
  api.fn<ort::ReleaseFn<ort::OrtValue>>(ort::kReleaseValue)(output);
  api.fn<ort::ReleaseFn<ort::OrtValue>>(ort::kReleaseValue)(input);
  api.fn<ort::ReleaseFn<ort::OrtMemoryInfo>>(ort::kReleaseMemoryInfo)(mem);
  EXPECT_EQ(api.fn<ort::AllocatorFreeFn>(ort::kAllocatorFree)(alloc, in_name), nullptr);
  EXPECT_EQ(api.fn<ort::AllocatorFreeFn>(ort::kAllocatorFree)(alloc, out_name), nullptr);
  api.fn<ort::ReleaseFn<ort::OrtSession>>(ort::kReleaseSession)(session);
  api.fn<ort::ReleaseFn<ort::OrtSessionOptions>>(ort::kReleaseSessionOptions)(opts);
}

// Class 0 is blank, classes 1 to 3 are the dictionary lines, class 4 is a space and class 5 yields
// nothing. Equal neighbours merge into one character unless another class stands between them.
TEST(NameModelRecognize, DecodesThroughTheRuntimeExactlyPerModelAndImage) {
  OcrDir dir("decode");
  // The eslav dictionary has CRLF line ends, and the expected texts show that the carriage return
  // is not part of a character.
  dir.model("korean", "rowpick.onnx", "a\nb\nc\n").model("eslav", "rowpick.onnx", "x\r\ny\r\nz\r\n");
  NameModelRuntime runtime;
  const std::vector<GrayImage> images = {
      columns({1, 1, 0, 1, 2, 5, 2, 4, 3}),  // repeat, blank, beyond the table, space
      columns({}),
      columns(std::vector<int>(20, 3)),
      name_pad_white(GrayImage{50, 400, std::vector<std::uint8_t>(50 * 400, 255)}),  // fed 16 wide
  };
  auto out = name_model_recognize(runtime, dir.root, images);
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_EQ(out->size(), 4u);
  // Traced for korean: 1,1 gives a, 0 separates, 1 gives a, 2 gives b, 5 gives nothing but
  // separates, 2 gives b, 4 gives a space and 3 gives c, hence "aabb c". The outer list has an
  // entry per image and the inner one a text per model.
  EXPECT_EQ((*out)[0], (std::vector<std::string>{"aabb c", "xxyy z"}));
  EXPECT_EQ((*out)[1], (std::vector<std::string>{"", ""}));
  EXPECT_EQ((*out)[2], (std::vector<std::string>{"c", "z"}));
  EXPECT_EQ((*out)[3], (std::vector<std::string>{"", ""}));
}

TEST(NameModelRecognize, EachModelFailureNamesTheModelAndDropsEveryText) {
  const std::string abc = "a\nb\nc\n";
  const std::vector<GrayImage> one = {columns({1, 2})};
  struct Case {
    const char* name;
    std::function<void(OcrDir&)> setup;
    std::string prefix;
    std::string contains;
  };
  // Each row breaks one thing, apart from the first, which also gives eslav an invalid dictionary.
  // It still expects the korean prefix, so the korean failure is the one reported.
  const Case cases[] = {
      {"nomodel", [&](OcrDir& d) { d.model("korean", "", abc).model("eslav", "", "\xff"); },
       "korean: ", ""},
      {"garbage", [&](OcrDir& d) {
         d.raw_model("korean", "this is not a model", abc).model("eslav", "rowpick.onnx", abc);
       }, "korean: ", ""},
      {"nodict", [&](OcrDir& d) {
         d.model("korean", "rowpick.onnx", abc).model("eslav", "rowpick.onnx", abc);
         // model() always writes a dictionary, so it has to be removed afterwards.
         fs::remove(d.root / "korean" / "dict.txt");
       }, "korean: ", ""},
      {"badutf8", [&](OcrDir& d) {
         // Byte c3 opens a two-byte UTF-8 sequence, and 28 cannot continue it. The korean model is
         // intact here, so this row also shows that a failing second model discards the texts of
         // the first.
         d.model("korean", "rowpick.onnx", abc).model("eslav", "rowpick.onnx", "ok\n\xc3\x28\n");
       }, "eslav: ", "dict.txt is not valid UTF-8"},
      {"rank2", [&](OcrDir& d) {
         d.model("korean", "rowpick.onnx", abc).model("eslav", "rank2.onnx", abc);
       }, "eslav: ", "2 dimensions"},
      {"wronginput", [&](OcrDir& d) {
         d.model("korean", "wrong_input.onnx", abc).model("eslav", "rowpick.onnx", abc);
       }, "korean: ", "invalid dimensions"},
      {"intout", [&](OcrDir& d) {
         // The element type has to be checked before decoding, because integer data read as floats
         // would give meaningless scores.
         d.model("korean", "int_output.onnx", abc).model("eslav", "rowpick.onnx", abc);
       }, "korean: ", "not a float tensor"},
  };
  for (const auto& c : cases) {
    OcrDir dir(c.name);
    c.setup(dir);
    // A fresh runtime per case keeps one failure from reaching the next.
    NameModelRuntime runtime;
    auto out = name_model_recognize(runtime, dir.root, one);
    ASSERT_FALSE(out.ok()) << c.name;
    // rfind with position 0 can match at the very start and nowhere else, so this tests for a
    // prefix.
    EXPECT_EQ(out.error().rfind(c.prefix, 0), 0u) << c.name << ": " << out.error();
    EXPECT_NE(out.error().find(c.contains), std::string::npos) << c.name << ": " << out.error();
  }
}

TEST(NameModelRuntime, AMissingRuntimeIsKeptForTheProcessAndNamesTheFullPath) {
  OcrDir missing("missing", /*runtime=*/false);
  missing.model("korean", "rowpick.onnx", "a\n").model("eslav", "rowpick.onnx", "a\n");
  OcrDir good("good");
  good.model("korean", "rowpick.onnx", "a\n").model("eslav", "rowpick.onnx", "a\n");
  NameModelRuntime runtime;
  const std::string want = (missing.root / "libonnxruntime.so").string() + " がありません";
  for (const fs::path& folder : {missing.root, good.root}) {  // the first folder decides
    // The second pass offers a complete folder and still gets the first error, with the path of
    // the first folder. The text has no model prefix, because the failure comes before either
    // model is opened.
    auto out = name_model_recognize(runtime, folder, {columns({1})});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), want);
  }
  NameModelRuntime fresh;  // a new process state starts over
  EXPECT_TRUE(name_model_recognize(fresh, good.root, {columns({1})}).ok());
}

TEST(NameModelRuntime, RefusesARelativeFolderAndAFileThatIsNotTheRuntime) {
  const fs::path rel = "toravel-rel-ocr-" + std::to_string(::getpid());
  fs::create_directories(rel);
  // The real library is reachable through the relative folder, so the relative path is the reason
  // for the refusal and not a missing file.
  fs::create_symlink(kRuntimeDir / "libonnxruntime.so", rel / "libonnxruntime.so");
  NameModelRuntime runtime;
  auto out = runtime.start(rel);
  // Removed before the assertions, since a failing ASSERT returns at once and would leave the
  // folder in the working directory.
  fs::remove_all(rel);
  ASSERT_FALSE(out.ok());
  EXPECT_NE(out.error().find("絶対パス"), std::string::npos) << out.error();

  OcrDir fake("notalib", /*runtime=*/false);
  // The file exists, so this gets past the missing-file message and fails when the library is
  // loaded.
  write(fake.root / "libonnxruntime.so", "not a shared object");
  NameModelRuntime other;
  auto bad = other.start(fake.root);
  ASSERT_FALSE(bad.ok());
  // Just the fixed start is compared, as the rest of the message is left open.
  EXPECT_EQ(bad.error().rfind("ONNX Runtime を読み込めません: ", 0), 0u) << bad.error();
}

}  // namespace
}  // namespace toravel
