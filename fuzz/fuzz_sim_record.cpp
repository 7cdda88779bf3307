// libFuzzer entry: records kivo-sim writes, read back. The input is read as
// a script; what it holds, written as the recorder writes steps (pauses of
// any length included), must read back as the very same steps, and writing
// those again must give the same text.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sim_internal.h"

namespace {

bool same(const sim::step& a, const sim::step& b) {
  if (a.k != b.k || a.file != b.file) return false;
  for (int i = 0; i < 5; ++i)
    if (a.a[i] != b.a[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  // First a pause of any length, as the recorder writes the time between
  // two gestures; then the script.
  const uint64_t pause = in.u32();
  const std::string text(reinterpret_cast<const char*>(in.rest()), in.left());
  std::vector<sim::step> steps;
  std::string why;
  if (!sim::parse_script(text, "r", &steps, &why)) return 0;
  std::string rec = sim::format_pause(pause);
  for (const sim::step& s : steps) rec += sim::format_step(s);
  std::vector<sim::step> back;
  FUZZ_CHECK(sim::parse_script(rec, "r", &back, &why));
  uint64_t waited = 0;
  size_t k = 0;
  while (k < back.size() && k < back.size() - steps.size() && back[k].k == sim::step::after)
    waited += (uint64_t)back[k++].a[0];
  FUZZ_CHECK(waited == pause);
  FUZZ_CHECK(back.size() - k == steps.size());
  for (size_t i = 0; i < steps.size(); ++i) FUZZ_CHECK(same(back[k + i], steps[i]));
  std::string again = sim::format_pause(pause);
  for (size_t i = k; i < back.size(); ++i) again += sim::format_step(back[i]);
  FUZZ_CHECK(again == rec);
  return 0;
}
