#pragma once
// The fast capture path on X11: one duplicator per RandR monitor, grabbing the monitor's
// rectangle of the root window into a shared-memory segment (MIT-SHM). A DAMAGE object on the root
// tells whether anything changed since the last grab; a RandR screen change rebuilds the segment
// for the new geometry. Each duplicator owns its connection and segment and frees both when it
// ends.
#include <map>
#include <memory>
#include <mutex>

#include "platform/screen_capture.h"

namespace brilvane {

class X11ShmDuplicationLayer : public DuplicationLayer {
 public:
  // The monitors in RandR order (the whole screen when RandR lists none), read anew each call.
  std::vector<DuplicationOutput> outputs() override;
  // The duplicator still held for that output, else a new one. Throws CaptureFailure for an
  // output that does not exist or when shared memory or DAMAGE is missing.
  std::shared_ptr<OutputDuplicator> open(int output_idx) override;

 private:
  std::mutex mutex_;
  std::map<int, std::weak_ptr<OutputDuplicator>> live_;
};

}  // namespace brilvane
