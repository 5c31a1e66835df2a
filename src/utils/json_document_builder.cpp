#include "utils/json_document_builder.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "utils/keyed_hash.h"

namespace brilvane {
namespace {

// ordered_json's object is a vector of members underneath; filled through it, a member is appended
// without the search for its key that the object's own insertion makes.
using Members = Json::object_t::Container;

Members& members_of(Json& object) { return object.get_ref<Json::object_t&>(); }

// The object without its members that hold a dropped value.
void take_out_dropped(Json& object) {
  Members& members = members_of(object);
  Json::object_t kept;
  kept.reserve(members.size());
  for (auto& member : members) {
    if (!member.second.is_discarded()) static_cast<Members&>(kept).emplace_back(member.first, std::move(member.second));
  }
  object.get_ref<Json::object_t&>() = std::move(kept);
}

}  // namespace

// Where each key of an object sits among its members: open addressing on the keys' hashes, kept at
// most half full, so a look-up costs one hash and about one comparison of keys, and no allocation
// per key (with std::unordered_map, a large object read three times slower). The hash is keyed
// per process (utils/keyed_hash.h): keys crafted to share their slots would make each look-up walk
// past all the keys before it, and reading the file cost the square of its keys.
class JsonDocumentBuilder::KeyPositions {
 public:
  // The position of `key` among `members` and true; or, when it is not there, false and
  // members.size(), recorded as its position: the caller appends the member. Adds the slots looked
  // at to `probes`.
  std::pair<std::size_t, bool> find_or_add(const Members& members, std::string_view key, std::size_t& probes) {
    if (2 * (members.size() + 1) > slots_.size()) grow();
    const std::size_t hash = keyed_hash(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      ++probes;
      Slot& slot = slots_[at];
      if (slot.taken == 0) {
        slot = {members.size() + 1, hash};
        return {members.size(), false};
      }
      if (slot.hash == hash && members[slot.taken - 1].first == key) return {slot.taken - 1, true};
    }
  }

 private:
  struct Slot {
    std::size_t taken = 0;  // the member's position + 1; 0 for a free slot
    std::size_t hash = 0;
  };

  void grow() {
    std::vector<Slot> grown(std::max<std::size_t>(16, 2 * slots_.size()));
    const std::size_t mask = grown.size() - 1;
    for (const Slot& slot : slots_) {
      if (slot.taken == 0) continue;
      std::size_t at = slot.hash & mask;
      while (grown[at].taken != 0) at = (at + 1) & mask;
      grown[at] = slot;
    }
    slots_.swap(grown);
  }

  std::vector<Slot> slots_;  // a power of two in size
};

struct JsonDocumentBuilder::Open {
  Json* value;
  KeyPositions keys;           // an object's
  bool holds_dropped = false;  // a member waits to be taken out when the object closes
};

JsonDocumentBuilder::JsonDocumentBuilder(const JsonValueMarkers* markers, int max_depth, bool salvage)
    : markers_(markers), max_depth_(max_depth), salvage_(salvage) {}

JsonDocumentBuilder::~JsonDocumentBuilder() = default;

std::optional<Json> JsonDocumentBuilder::document() {
  if (!error_.empty() || root_dropped_ || !open_.empty()) return std::nullopt;
  return std::move(root_);
}

Json* JsonDocumentBuilder::place(Json value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  Json& container = *open_.back().value;
  if (container.is_array()) {
    Json::array_t& elements = container.get_ref<Json::array_t&>();
    elements.push_back(std::move(value));
    return &elements.back();
  }
  *member_ = std::move(value);
  return member_;
}

bool JsonDocumentBuilder::drop() {
  left_out_ = true;
  if (open_.empty()) {
    root_dropped_ = true;
  } else if (open_.back().value->is_array()) {
    place(Json());
  } else {
    *member_ = Json(Json::value_t::discarded);
    open_.back().holds_dropped = true;
  }
  return true;
}

bool JsonDocumentBuilder::open(Json container) {
  if (skipped_ > 0) {
    ++skipped_;
    return true;
  }
  if (open_.size() >= static_cast<std::size_t>(max_depth_)) {
    if (!salvage_) {
      error_ = "JSON nested deeper than " + std::to_string(max_depth_) + " levels";
      return false;
    }
    skipped_ = 1;
    return drop();
  }
  open_.push_back({place(std::move(container)), {}});
  return true;
}

bool JsonDocumentBuilder::close() {
  if (skipped_ > 0) {
    --skipped_;
    return true;
  }
  Open& closing = open_.back();
  if (closing.holds_dropped) take_out_dropped(*closing.value);
  open_.pop_back();
  return true;
}

bool JsonDocumentBuilder::add(Json value) {
  if (skipped_ == 0) place(std::move(value));
  return true;
}

bool JsonDocumentBuilder::null() { return add(Json()); }
bool JsonDocumentBuilder::boolean(bool value) { return add(value); }
bool JsonDocumentBuilder::number_integer(number_integer_t value) { return add(value); }
bool JsonDocumentBuilder::number_unsigned(number_unsigned_t value) { return add(value); }
bool JsonDocumentBuilder::number_float(number_float_t value, const string_t&) { return add(value); }

bool JsonDocumentBuilder::string(string_t& value) {
  if (skipped_ == 0 && markers_) {
    if (value == markers_->drop) return drop();
    if (value == markers_->nan) return add(std::numeric_limits<double>::quiet_NaN());
    if (value == markers_->inf) return add(std::numeric_limits<double>::infinity());
    if (value == markers_->neg_inf) return add(-std::numeric_limits<double>::infinity());
  }
  return add(std::move(value));
}

bool JsonDocumentBuilder::binary(binary_t&) {
  error_ = "binary values have no JSON text";
  return false;
}

bool JsonDocumentBuilder::start_object(std::size_t) { return open(Json::object()); }
bool JsonDocumentBuilder::end_object() { return close(); }
bool JsonDocumentBuilder::start_array(std::size_t) { return open(Json::array()); }
bool JsonDocumentBuilder::end_array() { return close(); }

bool JsonDocumentBuilder::key(string_t& key) {
  if (skipped_ > 0) return true;
  // A marker stands only where a value stood: as a key it was a bare word.
  if (markers_ && (key == markers_->nan || key == markers_->inf || key == markers_->neg_inf || key == markers_->drop)) {
    error_ = "a bare word in place of a key";
    return false;
  }
  Open& object = open_.back();
  Members& members = members_of(*object.value);
  const auto [position, found] = object.keys.find_or_add(members, key, key_probes_);
  if (!found) members.emplace_back(std::move(key), Json());
  member_ = &members[position].second;
  return true;
}

bool JsonDocumentBuilder::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
  error_ = error.what();
  return false;
}

}  // namespace brilvane
