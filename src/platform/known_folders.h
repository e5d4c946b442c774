#pragma once
// Per-user folders. Resolving can fail (no HOME); callers skip what needs the missing folder.
#include <filesystem>

#include "common/result.h"

namespace toravel {

inline constexpr const char* kAppIdentifier = "com.toravel.app";

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // $XDG_CONFIG_HOME/com.toravel.app (not created here).
  virtual Result<std::filesystem::path> app_data() const = 0;
  // $XDG_DATA_HOME/com.toravel.app (not created here).
  virtual Result<std::filesystem::path> local_app_data() const = 0;
  // The user's Downloads folder (not created here).
  virtual Result<std::filesystem::path> downloads() const = 0;
  // A private per-user folder (0700, owner checked, created when missing) in place of the
  // shared temporary folder: temp files, the single-instance lock and socket live here.
  virtual Result<std::filesystem::path> runtime() const = 0;
  // The resource folder (out-sf6, ocr): <prefix>/lib/toravel for an installed program, the
  // executable's own folder in the build tree.
  virtual Result<std::filesystem::path> resources() const = 0;
  // Path of the running executable.
  virtual Result<std::filesystem::path> executable() const = 0;
};

}  // namespace toravel
