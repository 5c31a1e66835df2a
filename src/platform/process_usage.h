#pragma once
// What the process has used of the machine: its CPU time over all its threads, and the number of
// logical processors it runs on. Any thread; never throws.
namespace brilvane {

struct ProcessCpuTimes {
  double user_s = 0.0;
  double system_s = 0.0;
};

// The process's cumulative user and system CPU time; zeros when the system does not report it.
ProcessCpuTimes process_cpu_times();

// The logical processors online; 0 when the system does not report them.
int logical_processor_count();

}  // namespace brilvane
