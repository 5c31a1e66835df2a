// The output loop hands each worker a task every frame; the sender chooses and books every packet.
// Both must stay constant-time and cheap next to a 30 fps frame budget.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/output/hid_port_schedule.h"
#include "app/output/hid_port_worker.h"

namespace brilvane {
namespace {

HIDPayloadTaskPtr ambient_like_task() {
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets.assign(2, std::vector<uint8_t>(64, 0x55));
  task->packet_labels = {"0x02", "0x03"};
  task->interval_s = 1.0 / 30.0;
  task->packet_interval_s = 0.01;
  return task;
}

// submit_latest on a worker whose sender is not running: the cost the output loop pays per frame.
void BM_SubmitLatest(benchmark::State& state) {
  HIDPortWorker worker("combined");
  const HIDPayloadTaskPtr task = ambient_like_task();
  for (auto _ : state) worker.submit_latest(task);
}
BENCHMARK(BM_SubmitLatest);

// One frame's worth of sender decisions: both packets of the latest task chosen and booked.
void BM_ChooseAndBookOneFrame(benchmark::State& state) {
  HIDPortSchedule schedule;
  const HIDPayloadTaskPtr task = ambient_like_task();
  double now = 1.0;
  schedule.submit_latest(task, now);
  for (auto _ : state) {
    for (int packet = 0; packet < 2; ++packet) {
      HIDPortSchedule::Choice choice = schedule.choose(now, true);
      if (!choice.task) continue;
      if (choice.send_t0 <= 0.0) choice.send_t0 = now;
      benchmark::DoNotOptimize(schedule.book_packet(choice, 0.1, now));
      now += 0.011;
    }
    now += 1.0 / 30.0;
  }
}
BENCHMARK(BM_ChooseAndBookOneFrame);

}  // namespace
}  // namespace brilvane

BENCHMARK_MAIN();
