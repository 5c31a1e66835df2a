/*
 * Keeps for each leased field the value it had before its first lease and the list of values that
 * running leases hold on it. apply() checks the whole request, then under the mutex appends its
 * values and writes them to the controller; end() removes one lease's values by id and rewrites
 * each field from what is left. The mutex guards this bookkeeping together with the field writes,
 * so the fields and the lists cannot drift apart when leases start and end on different threads.
 */
#include "diag/probes/override_leases.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace brilvane {

OverrideLeases::OverrideLeases(AppController& controller) {
  AmbientRateCaps& caps = *controller.ambient_rate_caps;
  // Each entry points at an atomic inside the controller and sets exactly one of flag and real;
  // read() and write() choose the type by testing flag.
  fields_ = {
      {"_diag_disable_hid_output", {.flag = &controller._diag_disable_hid_output}},
      {"_diag_disable_hid_refresh", {.flag = &controller._diag_disable_hid_refresh}},
      {"_diag_ambient_fps_cap", {.real = &caps._diag_ambient_fps_cap}},
      {"_diag_primary_hid_only_output", {.flag = &controller._diag_primary_hid_only_output}},
      {"_diag_disable_openrgb_output", {.flag = &controller._diag_disable_openrgb_output}},
      {"_diag_mock_capture", {.flag = &controller._diag_mock_capture}},
      {"_diag_freeze_auto_fps_adapt", {.flag = &caps._diag_freeze_auto_fps_adapt}},
      {"_diag_ignore_auto_fps_cap", {.flag = &caps._diag_ignore_auto_fps_cap}},
  };
}

const OverrideLeases::Field& OverrideLeases::field(std::string_view name) const {
  const auto found = fields_.find(name);
  if (found == fields_.end()) {
    throw std::invalid_argument("the controller has no override field '" + std::string(name) + "'");
  }
  return found->second;
}

Json OverrideLeases::read(const Field& field) {
  return field.flag ? Json(field.flag->load()) : Json(field.real->load());
}

Json OverrideLeases::value(std::string_view name) const { return read(field(name)); }

void OverrideLeases::write(const Field& field, const Json& value) {
  if (field.flag) {
    field.flag->store(truth_value(value));
  } else {
    field.real->store(finite_or(value, 0.0));
  }
}

OverrideLeases::Lease OverrideLeases::apply(const Json& overrides) {
  if (!overrides.is_object()) throw std::invalid_argument("overrides must be a record");
  // This first pass changes nothing, so a bad name or cap throws before a lease id exists. A text
  // is refused for the cap even when it holds a number.
  for (const auto& [name, value] : overrides.items()) {
    const Field& f = field(name);
    const std::optional<double> number = to_double(value);
    if (f.real && (value.is_string() || !number || !std::isfinite(*number))) {
      throw std::invalid_argument("override '" + name + "' needs a finite number");
    }
  }
  std::lock_guard lock(mutex_);
  const uint64_t id = next_lease_++;
  std::vector<std::string>& names = lease_fields_[id];
  for (const auto& [name, value] : overrides.items()) {
    const Field& f = field(name);
    FieldLeases& leases = leases_[name];
    // Only the first lease saves; a later one would save a test value. With a cap of 0, lease A
    // setting 20 and lease B setting 10, saved stays 0.
    if (leases.held.empty()) leases.saved = read(f);
    leases.held.push_back({id, value});
    names.push_back(name);
    write(f, value);
  }
  return Lease(*this, id);
}

void OverrideLeases::end(uint64_t lease) {
  std::lock_guard lock(mutex_);
  const auto names = lease_fields_.find(lease);
  if (names == lease_fields_.end()) return;
  for (const std::string& name : names->second) {
    const auto leases = leases_.find(name);
    if (leases == leases_.end()) continue;
    std::vector<Held>& held = leases->second.held;
    std::erase_if(held, [lease](const Held& h) { return h.lease == lease; });
    // In that example, ending A first leaves B's 10 in place and ending B then restores 0; ending
    // B first brings back A's 20.
    write(field(name), held.empty() ? leases->second.saved : held.back().value);
    if (held.empty()) leases_.erase(leases);
  }
  lease_fields_.erase(names);
}

// The moved-from lease loses its owner, so its destructor ends nothing and the id is ended once.
OverrideLeases::Lease::Lease(Lease&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}

OverrideLeases::Lease::~Lease() { release(); }

void OverrideLeases::Lease::release() {
  if (OverrideLeases* owner = std::exchange(owner_, nullptr)) owner->end(id_);
}

}  // namespace brilvane
