// The host's file access, but every directory entry comes without its type
// (DT_UNKNOWN), as some file systems give them: the reader has to look.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <string>

#include "tests/forwarding_file_access.h"

namespace vardomel::testing {

class UnknownTypeFileAccess final : public ForwardingFileAccess {
 public:
  dirent* readDirectory(DIR* directory) override {
    dirent* entry = host().readDirectory(directory);
    if (entry != nullptr && entry->d_type != DT_UNKNOWN) {
      entry->d_type = DT_UNKNOWN;
      ++typesHidden;
    }
    return entry;
  }
  int lookAtEntry(int directoryFd, const std::string& name, struct stat& info, bool followLink) override {
    ++entryLooks;
    if (name == vanishing) {
      errno = ENOENT;
      return -1;
    }
    return host().lookAtEntry(directoryFd, name, info, followLink);
  }

  int typesHidden = 0;
  int entryLooks = 0;
  // An entry removed between its read and the look at it.
  std::string vanishing;
};

}  // namespace vardomel::testing
