#pragma once
// A save's merge of the settings document: what this run changed since it last read or wrote the
// file, laid over what the file holds now, so that an edit the user made to the file by hand
// while the program runs is never written over by the run's older values.
//
// The rule: a key the run changed (set to another value, added, or removed) since `before` takes
// the run's value, or is removed; every other key keeps what `onto` (the file now) holds, hand
// edits and keys unknown to the program included. Objects merge member by member at every depth
// (the sections `ui`, `capture`, `openrgb`… and the maps inside them); any other value (an array,
// a text, a number) counts as one value. Where the run changed members of an object that the file
// no longer holds as an object (the user removed it, or gave it another kind of value), the run's
// changed members make a new object there. Members kept keep the file's order; members the run
// adds are appended in the run's order.
//
// Pure; any thread.
#include "utils/json_convert.h"

namespace brilvane {

// `onto` with the changes from `before` to `after` made to it.
Json merge_run_changes(const Json& before, const Json& after, Json onto);

}  // namespace brilvane
