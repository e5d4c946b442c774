// Makes the calling thread obey file permission bits even when it runs as root, so tests of
// "cannot read" and "cannot write" paths run in CI (which runs as root) instead of skipping.
// Root keeps the two capabilities in its permitted set, so the destructor can take them back.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace toravel_test {

class ObeyPermissionBits {
 public:
  ObeyPermissionBits() {
    if (!get(saved_)) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
    active_ = set(lowered);
  }
  ~ObeyPermissionBits() {
    if (active_) set(saved_);
  }
  ObeyPermissionBits(const ObeyPermissionBits&) = delete;
  ObeyPermissionBits& operator=(const ObeyPermissionBits&) = delete;

 private:
  static bool get(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
  }
  static bool set(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
  }
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

}  // namespace toravel_test
