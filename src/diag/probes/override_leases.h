#pragma once
// OverrideLeases: the controller's eight diagnostic override fields by name, set for the length of
// a test and put back afterwards.
//
// A lease sets the fields it names; ending it (release() or destruction, so also when the test
// failed) takes its values away again. The first lease on a field saves the field's value; while
// leases overlap (a probe abandoned at its time limit still sampling while the next one starts)
// the field holds the value of the newest lease still running; when the last lease on a field
// ends, the saved value returns. So overlapping tests never leave a test value behind, whatever
// order they end in.
//
// Ownership: one instance per controller, which must outlive it; a Lease must not outlive its
// OverrideLeases. Thread use: any thread; the fields themselves are atomics that the output loop
// reads at every frame.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/controller/app_controller.h"

namespace brilvane {

// The override fields, in the order of the flush set.
inline constexpr std::array<const char*, 8> DIAG_OVERRIDE_FIELDS = {
    "_diag_disable_hid_output",      "_diag_disable_hid_refresh",    "_diag_ambient_fps_cap",
    "_diag_primary_hid_only_output", "_diag_disable_openrgb_output", "_diag_mock_capture",
    "_diag_freeze_auto_fps_adapt",   "_diag_ignore_auto_fps_cap",
};

class OverrideLeases {
 public:
  explicit OverrideLeases(AppController& controller);
  OverrideLeases(const OverrideLeases&) = delete;
  OverrideLeases& operator=(const OverrideLeases&) = delete;

  // The field's current value: true or false, or a real for the frame-rate cap. Throws
  // std::invalid_argument for a name that is no override field.
  Json value(std::string_view name) const;

  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    // Takes the lease's values away; nothing on the second call.
    void release();

   private:
    friend class OverrideLeases;
    Lease(OverrideLeases& owner, uint64_t id) : owner_(&owner), id_(id) {}
    OverrideLeases* owner_;
    uint64_t id_;
  };

  // Sets the fields of `overrides` (name -> value, in its order): a boolean field takes the
  // value's truth, the cap the value as a real. Every name and the cap's value are checked first:
  // a name that is no override field, or a cap that is no finite number, throws
  // std::invalid_argument before any field changes.
  Lease apply(const Json& overrides);

 private:
  struct Field {
    std::atomic<bool>* flag = nullptr;
    std::atomic<double>* real = nullptr;
  };
  struct Held {
    uint64_t lease;
    Json value;
  };
  struct FieldLeases {
    Json saved;
    std::vector<Held> held;  // oldest first
  };

  const Field& field(std::string_view name) const;
  static Json read(const Field& field);
  static void write(const Field& field, const Json& value);
  void end(uint64_t lease);

  std::map<std::string, Field, std::less<>> fields_;
  std::mutex mutex_;
  uint64_t next_lease_ = 1;
  std::map<std::string, FieldLeases, std::less<>> leases_;     // fields with at least one lease
  std::map<uint64_t, std::vector<std::string>> lease_fields_;  // per running lease, in its order
};

}  // namespace brilvane
