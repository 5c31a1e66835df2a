#pragma once
// The end of the process waits only so long for a thread still inside a call that may never return
// (a library opening a FIFO no writer opens, a peer that never answers). Once what the quit owes is
// done, the lights off and the settings saved, such a thread is left to the process' end, which
// ends it, instead of being joined for good. Its owner keeps alive whatever the thread may still
// touch, for as long as the process lives. Any thread.
#include <string_view>
#include <thread>

namespace brilvane {

// Counts `what` (work under way on threads of the program) as left to the process' end and tells
// on standard error that it did not return in time.
void tell_left_to_process_end(std::string_view what);

// Detaches `thread`, whose work is `what`, and tells it as above.
void leave_to_process_end(std::thread thread, std::string_view what);

// How often work was left so far in this process.
int work_left_to_process_end();

}  // namespace brilvane
