// Timing shared by the benchmark programs: batches timed by the wall clock,
// medians, and paired rounds of an operation beside its reference.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

inline double batch_us(const std::function<void()>& f, int n) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; i++) f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Median over rounds of (time of ours) / (time of ref), each timed in a
// batch of about 200 us of wall-clock time, with set-up hooks run outside
// the timing: a change of machine load between rounds hits both alike.
struct paired {
  double ours_us, ref_us, ratio;
};
inline paired pair_rounds(const std::function<void()>& ours, const std::function<void()>& ours_setup,
                          const std::function<void()>& ref, const std::function<void()>& ref_setup) {
  auto count = [](const std::function<void()>& f, const std::function<void()>& setup) {
    setup();
    int n = 1;
    while (n < (1 << 20) && batch_us(f, n) < 50) n *= 2;
    return std::max(1, (int)(n * 200 / std::max(1.0, batch_us(f, n))));
  };
  const int no = count(ours, ours_setup), nr = count(ref, ref_setup);
  std::vector<double> o, r, q;
  for (int k = 0; k < 15; k++) {
    ours_setup();
    const double a = batch_us(ours, no) / no;
    ref_setup();
    const double b = batch_us(ref, nr) / nr;
    o.push_back(a);
    r.push_back(b);
    q.push_back(a / b);
  }
  return paired{median(o), median(r), median(q)};
}

// The same without set-up hooks.
inline paired pair_rounds(const std::function<void()>& ours, const std::function<void()>& ref) {
  return pair_rounds(
      ours, [] {}, ref, [] {});
}
