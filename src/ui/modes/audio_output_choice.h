#pragma once
// The PC audio output choice as the music page keeps it: which stored id a picked item means, and
// which list entry a refreshed list selects. Pure; any thread.
#include <optional>
#include <vector>

#include "engine/audio_analyzer.h"

namespace brilvane {

// The choice a picked item stores: device indices (0 and above) and endpoint ids (-1000 and
// below) as they are; the automatic item and the unused ids between (-999 to -1) as none.
std::optional<PcOutputDeviceId> stored_output_choice(PcOutputDeviceId item_id);

struct OutputListSelection {
  int index = 0;                            // the entry to make current
  PcOutputDeviceId id = PC_DEVICE_AUTOMATIC;  // the choice held from now on
  bool gone = false;                        // the kept device is not in the list
};

// The choice as it is kept: by the sound server's device name where one is stored (a position in
// the list changes when devices come and go; a description is translated by the server and shared
// by two identical headsets), else by id (files written before a name was kept).
struct KeptOutputChoice {
  std::optional<PcOutputDeviceId> id;  // none: automatic
  std::string name;                    // empty: none stored
};

// The entry a refreshed list selects: the one whose device name is the kept name, else the first
// whose label is (a file that kept the description), else (no name kept) the one whose id is the
// kept id (none: `automatic`). When no entry has it (a device that has gone), the first entry,
// whose id then becomes the choice, and `gone` is set. An empty list selects index 0 with `automatic`.
OutputListSelection select_output_entry(const std::vector<PcOutputDeviceEntry>& entries, const KeptOutputChoice& keep,
                                        PcOutputDeviceId automatic);

// The name a choice of `entry` is kept by: its device name, or its label where the server gave none.
std::string kept_output_name(const PcOutputDeviceEntry& entry);

}  // namespace brilvane
