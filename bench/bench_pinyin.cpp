// Pinyin keyboard: the cost of one keystroke in pinyin mode (the engine's
// search for the letters so far plus laying out the candidate row, as a tap
// on a letter key does it), over 20 common syllable strings typed letter by
// letter, and the engine's resident memory once its dictionary is open.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kivo_ui.h"
#include "modal/internal.h"

namespace {

using namespace kivo::modal;

constexpr const char* kWords[] = {"nihao",   "zhongguo", "shijie",   "women",   "shenme",
                                  "xiexie",  "zaijian",  "mingtian", "jintian", "pengyou",
                                  "dianhua", "shouji",   "wenti",    "gongzuo", "xuexi",
                                  "kaishi",  "shezhi",   "wendu",    "yinyue",  "shijian"};

double now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

long rss_kib() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  fclose(f);
  return kib;
}

const kivo_ime_key* letter_key(char c) {
  for (int i = 0; i < ime_key_count(); ++i) {
    const kivo_ime_key* k = ime_key_at(i);
    if (k->kind == KIVO_IME_KEY_CHAR && !k->str && k->ch == c) return k;
  }
  return nullptr;
}

// Types one word into a fresh pinyin entry; appends each keystroke's time.
bool type_word(const char* word, std::vector<double>* us) {
  kivo_text_input_t req{};
  req.kb_mode = KIVO_KB_PINYIN;
  kivo_ui_text_input_async(&req);
  for (const char* p = word; *p; ++p) {
    const kivo_ime_key* k = letter_key(*p);
    if (!k) return false;
    const double t0 = now_us();
    kivo_ime_handle_tap(k->x + k->w / 2, k->y + k->h / 2);
    if (us) us->push_back(now_us() - t0);
  }
  kivo_ime_close(0);
  return true;
}

void BM_PinyinKeystroke(benchmark::State& state) {
  for (auto _ : state)
    for (const char* w : kWords) type_word(w, nullptr);
  state.SetItemsProcessed(state.iterations() * 20);
}

bool print_bars() {
  const long before = rss_kib();
  if (!kivo::modal::pinyin_available()) {
    std::printf("pinyin: no engine or dictionary; nothing measured\n");
    return true;
  }
  std::vector<double> us;
  for (int round = 0; round < 20; ++round)
    for (const char* w : kWords)
      if (!type_word(w, &us)) return false;
  const long after = rss_kib();
  std::sort(us.begin(), us.end());
  const double p50 = us[us.size() / 2], p99 = us[us.size() * 99 / 100];
  const double mib = (after - before) / 1024.0;
  std::printf("\n%-58s %10s %10s  %s\n", "pinyin bar", "value", "bar", "verdict");
  std::printf("%-58s %10.1f %10s  %s\n", "keystroke -> candidates shown, p50 (us)", p50, "-", "-");
  std::printf("%-58s %10.1f %10s  %s\n", "keystroke -> candidates shown, p99 (us), 20 words x 20", p99,
              "< 5000", p99 < 5000 ? "met" : "MISSED");
  std::printf("%-58s %10.2f %10s  %s\n", "engine resident memory once open (MiB)", mib, "< 8",
              mib < 8 ? "met" : "MISSED");
  return true;
}

}  // namespace

BENCHMARK(BM_PinyinKeystroke);

int main(int argc, char** argv) {
  kivo_ui_size_t size{480, 720};
  if (kivo_ui_init(&size) != 0) {
    std::fprintf(stderr, "bench_pinyin: kivo_ui_init failed\n");
    return 1;
  }
  // The engine's memory is measured from before its dictionary opens.
  if (!print_bars()) {
    std::fprintf(stderr, "bench_pinyin: a letter key is missing\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kivo_ui_shutdown();
  return 0;
}
