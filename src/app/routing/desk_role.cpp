/*
 * Searches the metadata keys until one holds a desk value; a key with another value does not end
 * the search, so role "primary" with group " Desk " gives true.
 */
#include "app/routing/desk_role.h"

#include <algorithm>
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

bool is_desk_ambient_hid_device(const Device* device) {
  if (!device || !device->metadata.is_object()) return false;
  const Json& metadata = device->metadata;
  for (std::string_view key : DESK_ROLE_METADATA_KEYS) {
    const auto found = metadata.find(std::string(key));
    if (found == metadata.end() || found->is_null()) continue;
    const std::string value = lower(trim(text_of(*found)));
    if (std::find(DESK_ROLE_VALUES.begin(), DESK_ROLE_VALUES.end(), value) != DESK_ROLE_VALUES.end()) return true;
  }
  return false;
}

}  // namespace brilvane
