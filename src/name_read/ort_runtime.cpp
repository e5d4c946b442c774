/*
 * Loads the ONNX Runtime library from the resource folder, checks its version, creates one runtime
 * environment and hands out the table of function pointers. NameModelRuntime::start does this once
 * and keeps either the table or the error text, so later calls get the first outcome again. The
 * two process-wide objects at the end are built on first use and are never destroyed.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "name_read/name_model.h"
#include "name_read/ort_api.h"

namespace toravel {

int ort_log_level_from(const char* value) {
  if (!value) return ort::kError;
  const std::string v(value);
  static const char* kNames[] = {"verbose", "info", "warning", "error", "fatal"};
  for (int i = 0; i < 5; ++i) {
    // The match is exact: "warning" and "2" both give 2, while "Warning" or "02" falls through to
    // error.
    if (v == kNames[i] || v == std::to_string(i)) return i;
  }
  return ort::kError;
}

bool ort_version_supported(const char* version) {
  if (!version) return false;
  const char* dot = std::strchr(version, '.');
  if (!dot || dot == version) return false;
  const char* p = dot + 1;
  if (*p < '0' || *p > '9') return false;
  long minor = 0;
  while (*p >= '0' && *p <= '9') {
    // The number is compared by value, not as text: "1.22.0" gives 22 and is accepted, "1.9.1"
    // gives 9 and is refused.
    minor = minor * 10 + (*p - '0');
    // Stops a long run of digits before it can overflow; the value is already far above 21, so the
    // answer cannot change.
    if (minor > 100000) break;
    ++p;
  }
  return minor > 21;
}

namespace {

Result<std::unique_ptr<OrtApiTable>> start_runtime(const std::filesystem::path& ocr_folder) {
  const std::filesystem::path lib = ocr_folder / std::string(kOrtLibraryFile);
  struct stat st;
  if (::stat(lib.c_str(), &st) != 0) return err(fmt::format("{} がありません", lib.string()));
  // Only ever from the resource folder by absolute path: a relative one would resolve
  // against the working directory, where anyone could have put a library.
  if (!lib.is_absolute()) {
    return err(fmt::format("{}: 絶対パスではないため読み込みません", lib.string()));
  }
  // RTLD_NOW resolves symbols here, so an incomplete library fails at load and not in the middle
  // of a later call.
  void* handle = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its state when read, so it is called once and the pointer kept.
    const char* e = ::dlerror();
    return err(fmt::format("ONNX Runtime を読み込めません: {}", e ? e : lib.string()));
  }
  // The library stays loaded for the life of the process; sessions may run until exit.
  auto get_base = reinterpret_cast<ort::GetApiBaseFn>(::dlsym(handle, "OrtGetApiBase"));
  if (!get_base) return err(fmt::format("{} に OrtGetApiBase がありません", lib.string()));
  const ort::OrtApiBase* base = get_base();
  const char* version = base && base->GetVersionString ? base->GetVersionString() : nullptr;
  // A null base also gives a null version and is refused here, which is why base can be
  // dereferenced below.
  if (!ort_version_supported(version)) {
    return err(fmt::format("ONNX Runtime {} は使えません（1.22 以降が必要です）",
                           version ? version : "(版数不明)"));
  }
  const ort::OrtApi* api = base->GetApi ? base->GetApi(ort::kApiVersion) : nullptr;
  if (!api) return err(fmt::format("ONNX Runtime {} が API {} を提供しません", version, ort::kApiVersion));

  auto table = std::make_unique<OrtApiTable>();
  table->slots = reinterpret_cast<const void* const*>(api);
  table->append_cpu = reinterpret_cast<ort::AppendCpuProviderFn>(
      ::dlsym(handle, "OrtSessionOptionsAppendExecutionProvider_CPU"));
  table->version = version;
  ort::OrtEnv* env = nullptr;
  ort::OrtStatus* status = table->fn<ort::CreateEnvFn>(ort::kCreateEnv)(
      ort_log_level_from(std::getenv("ORT_LOG")), "toravel-name", &env);
  if (status) {
    // The text belongs to the status, so it is copied before the status is released.
    std::string msg = table->fn<ort::GetErrorMessageFn>(ort::kGetErrorMessage)(status);
    table->fn<ort::ReleaseFn<ort::OrtStatus>>(ort::kReleaseStatus)(status);
    return err(fmt::format("ONNX Runtime の環境を作れません: {}", msg));
  }
  table->env = env;
  return table;
}

}  // namespace

NameModelRuntime::NameModelRuntime() = default;
// The library and its shared environment stay for the process; only our table goes.
NameModelRuntime::~NameModelRuntime() = default;

Result<const OrtApiTable*> NameModelRuntime::start(const std::filesystem::path& ocr_folder) {
  // Concurrent callers wait here until the first one is done. The folder of a later call is not
  // looked at.
  std::call_once(once_, [&] {
    auto r = start_runtime(ocr_folder);
    if (r) {
      api_ = std::move(*r);
    } else {
      error_ = r.error();
    }
  });
  if (error_) return err(*error_);
  return static_cast<const OrtApiTable*>(api_.get());
}

NameModelRuntime& process_name_model_runtime() {
  static auto* runtime = new NameModelRuntime;
  return *runtime;
}

NameModels& process_name_models() {
  static auto* models = new OrtNameModels(process_name_model_runtime());
  return *models;
}

}  // namespace toravel
