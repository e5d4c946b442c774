#pragma once
// Our own declaration of the parts of the ONNX Runtime C API that the name recogniser calls.
// The runtime publishes one append-only table of function pointers (OrtApi); we read the
// slots we need by their index in that table, taken from the runtime's public API
// documentation. tests/name_read checks every slot listed here against the loaded runtime.
#include <cstddef>
#include <cstdint>
#include <string>

namespace toravel::ort {

struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtAllocator;
struct OrtTensorTypeAndShapeInfo;
struct OrtApi;

// Exported by the library as OrtGetApiBase.
struct OrtApiBase {
  const OrtApi* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};
using GetApiBaseFn = const OrtApiBase* (*)();

// The API version we ask for: the runtime must be 1.22 or later.
inline constexpr std::uint32_t kApiVersion = 22;

enum LoggingLevel : int { kVerbose = 0, kInfo = 1, kWarning = 2, kError = 3, kFatal = 4 };
enum AllocatorType : int { kDeviceAllocator = 0, kArenaAllocator = 1 };
enum MemType : int { kMemTypeDefault = 0 };
enum ElementType : int { kFloat = 1 };

// Slot indices in OrtApi.
enum Slot : std::size_t {
  kCreateStatus = 0,
  kGetErrorCode = 1,
  kGetErrorMessage = 2,
  kCreateEnv = 3,
  kCreateSession = 7,
  kRun = 9,
  kCreateSessionOptions = 10,
  kSetIntraOpNumThreads = 24,
  kSessionGetInputCount = 30,
  kSessionGetOutputCount = 31,
  kSessionGetInputName = 36,
  kSessionGetOutputName = 37,
  kCreateTensorWithDataAsOrtValue = 49,
  kGetTensorMutableData = 51,
  kGetTensorElementType = 60,
  kGetDimensionsCount = 61,
  kGetDimensions = 62,
  kGetTensorShapeElementCount = 64,
  kGetTensorTypeAndShape = 65,
  kCreateCpuMemoryInfo = 69,
  kAllocatorFree = 76,
  kGetAllocatorWithDefaultOptions = 78,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
};

// Signatures of those slots.
using CreateStatusFn = OrtStatus* (*)(int code, const char* msg);
using GetErrorCodeFn = int (*)(const OrtStatus*);
using GetErrorMessageFn = const char* (*)(const OrtStatus*);
using CreateEnvFn = OrtStatus* (*)(int level, const char* logid, OrtEnv** out);
using CreateSessionFn = OrtStatus* (*)(const OrtEnv*, const char* path, const OrtSessionOptions*,
                                       OrtSession** out);
using RunFn = OrtStatus* (*)(OrtSession*, const OrtRunOptions*, const char* const* input_names,
                             const OrtValue* const* inputs, std::size_t input_len,
                             const char* const* output_names, std::size_t output_len,
                             OrtValue** outputs);
using CreateSessionOptionsFn = OrtStatus* (*)(OrtSessionOptions** out);
using SetIntraOpNumThreadsFn = OrtStatus* (*)(OrtSessionOptions*, int threads);
using SessionGetCountFn = OrtStatus* (*)(const OrtSession*, std::size_t* out);
using SessionGetNameFn = OrtStatus* (*)(const OrtSession*, std::size_t index, OrtAllocator*,
                                        char** out);
using CreateTensorWithDataFn = OrtStatus* (*)(const OrtMemoryInfo*, void* data,
                                              std::size_t data_bytes, const std::int64_t* shape,
                                              std::size_t shape_len, int element_type,
                                              OrtValue** out);
using GetTensorMutableDataFn = OrtStatus* (*)(OrtValue*, void** out);
using GetTensorElementTypeFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, int* out);
using GetDimensionsCountFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t* out);
using GetDimensionsFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::int64_t* dims,
                                       std::size_t dims_len);
using GetTensorShapeElementCountFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*,
                                                    std::size_t* out);
using GetTensorTypeAndShapeFn = OrtStatus* (*)(const OrtValue*, OrtTensorTypeAndShapeInfo** out);
using CreateCpuMemoryInfoFn = OrtStatus* (*)(int allocator_type, int mem_type,
                                             OrtMemoryInfo** out);
using AllocatorFreeFn = OrtStatus* (*)(OrtAllocator*, void* p);
using GetAllocatorWithDefaultOptionsFn = OrtStatus* (*)(OrtAllocator** out);
template <class T>
using ReleaseFn = void (*)(T*);
// Exported by the library itself, not part of the table.
using AppendCpuProviderFn = OrtStatus* (*)(OrtSessionOptions*, int use_arena);

}  // namespace toravel::ort

namespace toravel {

// A started runtime: the loaded table, the CPU provider entry and the shared environment.
struct OrtApiTable {
  const void* const* slots = nullptr;
  ort::AppendCpuProviderFn append_cpu = nullptr;  // may be missing; registering is optional
  ort::OrtEnv* env = nullptr;
  std::string version;

  template <class Fn>
  Fn fn(ort::Slot slot) const {
    return reinterpret_cast<Fn>(const_cast<void*>(slots[slot]));
  }
};

// Log level of the runtime from ORT_LOG: a level name (verbose, info, warning, error,
// fatal) or its number 0..4; unset or unknown means error, so the console stays quiet.
int ort_log_level_from(const char* value);

// Whether a version text names 1.22 or later: its second dot-separated number is above 21.
bool ort_version_supported(const char* version);

}  // namespace toravel
