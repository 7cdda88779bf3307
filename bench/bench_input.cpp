// Input queue throughput: inject-and-pop of events, on one thread and with
// producers on other threads feeding one consumer (the run loop's shape).
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kivo_ui.h"

namespace {

// One event in, one out: the lock and copy of a push plus those of a pop.
void BM_InjectPop(benchmark::State& state) {
  kivo_input_drain();
  kivo_input_event_t ev;
  for (auto _ : state) {
    kivo_input_inject(KIVO_EV_TOUCH_MOVE, 1, 2);
    benchmark::DoNotOptimize(kivo_input_pop(&ev));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InjectPop);

// A burst of n events, then popped until empty (n <= 127 fits the queue).
void BM_BurstThenDrain(benchmark::State& state) {
  const int n = (int)state.range(0);
  kivo_input_drain();
  kivo_input_event_t ev;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) kivo_input_inject(KIVO_EV_TOUCH_MOVE, i, i);
    while (kivo_input_pop(&ev)) benchmark::DoNotOptimize(ev);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BurstThenDrain)->Arg(16)->Arg(127);

// Producers on other threads inject as fast as they can while this thread
// pops; counts the events that came out (a full queue drops).
void BM_ProducersOneConsumer(benchmark::State& state) {
  const int producers = (int)state.range(0);
  kivo_input_drain();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p)
    threads.emplace_back([&stop, p] {
      while (!stop.load(std::memory_order_relaxed)) kivo_input_inject(KIVO_EV_KEY, p, 1);
    });
  kivo_input_event_t ev;
  int64_t popped = 0;
  for (auto _ : state) popped += kivo_input_pop(&ev);
  stop = true;
  for (auto& t : threads) t.join();
  state.SetItemsProcessed(popped);
}
BENCHMARK(BM_ProducersOneConsumer)->Arg(1)->Arg(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
