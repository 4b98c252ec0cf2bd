// The Settings section finder and patcher on any file image: a section that
// is found lies inside the image; a patch changes exactly the section's
// bytes when it succeeds and nothing when it fails.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/settings_store.h"
#include "look/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string image(reinterpret_cast<const char*>(data), size);
  uint64_t offset = 0, length = 0;
  std::string reason;
  bool found = FindElfSection(image, SettingsSectionName, offset, length, reason);
  if (found && (offset > image.size() || length > image.size() - offset)) std::abort();
  if (!found && reason.empty()) std::abort();

  std::string block(sizeof(SettingsBlock), 'P');
  std::string patched = image;
  reason.clear();
  bool done = PatchSettingsSection(patched, block, reason);
  if (patched.size() != image.size()) std::abort();
  if (!done) {
    if (patched != image || reason.empty()) std::abort();
    return 0;
  }
  if (!found || length != block.size()) std::abort();
  if (patched.compare(0, offset, image, 0, offset) != 0) std::abort();
  if (patched.compare(offset, length, block) != 0) std::abort();
  if (patched.compare(offset + length, std::string::npos, image, offset + length, std::string::npos) != 0)
    std::abort();
  return 0;
}
