// Writes the seed inputs of the fuzz targets other than the image loader
// (make_img_seeds does those): a few well-formed and a few nearly-formed
// inputs per target, in the layout each target's header comment gives.
//   make_seeds <output directory>   (creates <dir>/<target>/)
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

int g_bad = 0, g_n = 0;

void put(const std::string& dir, const std::string& target, const std::string& name, const Bytes& b) {
  const std::string d = dir + "/" + target;
  mkdir(d.c_str(), 0755);
  FILE* f = std::fopen((d + "/" + name).c_str(), "wb");
  g_bad += !f || std::fwrite(b.data(), 1, b.size(), f) != b.size();
  if (f) std::fclose(f);
  ++g_n;
}

Bytes str(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
void u16(Bytes& b, uint16_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
// A key of the settings and config targets: its length byte, then the key.
Bytes key(const std::string& k) { return Bytes{(uint8_t)k.size()} + str(k); }

void settings(const std::string& dir) {
  const char* t = "fuzz_settings";
  put(dir, t, "light", key("display.theme") + str("display.theme=light\n"));
  put(dir, t, "blanks", key("display.theme") + str("  display.theme \t=  light  \r\n"));
  put(dir, t, "auto",
      key("display.theme_mode") + str("display.theme_mode=auto\ndisplay.theme_dark_start=1200\n"
                                      "display.theme_dark_end=420\nui.style=miuix\n"));
  put(dir, t, "background",
      key("display.background") +
          str("#comment\ndisplay.background=lightgreen\ndisplay.background=blue\n"));
  put(dir, t, "image", key("display.background") + str("display.background= sunset.JPG \n"));
  put(dir, t, "volume",
      key("audio.volume") + str("audio.volume=-42x\naudio.volume_max=80\ndisplay.brightness=7\n"
                                "display.brightness_min=12\n"));
  put(dir, t, "equals", key("a=b") + str("a=b=c\nx\n=empty key\n"));
  put(dir, t, "long",
      key("ui.style") + str(std::string(150, 'x') + "ui.style=miui\n" + std::string(200, ' ') +
                            "=y\nui.style=miui\n"));
}

void config(const std::string& dir) {
  const char* t = "fuzz_config";
  put(dir, t, "int", key("user/name") + str(" 42abc"));
  put(dir, t, "wide", key("n") + str("4294967297"));
  put(dir, t, "bool", key("flag") + str("true"));
  put(dir, t, "newline", key("flag") + str("true\n"));
  put(dir, t, "percent", key("%%") + str("off"));
  put(dir, t, "longkey", key(std::string(90, 'k')) + str("-7"));
  put(dir, t, "empty", key("") + str("x"));
}

// One record of the evdev target: selector, code, value.
void rec(Bytes& b, uint8_t sel, uint16_t code, int32_t value) {
  b.push_back(sel);
  u16(b, code);
  u32(b, (uint32_t)value);
}
void press(Bytes& b) { rec(b, 0x0A, 0, 0); }  // BTN_TOUCH 1
void lift(Bytes& b) { rec(b, 0x02, 0, 0); }   // BTN_TOUCH 0
void at(Bytes& b, int x, int y) {
  rec(b, 0x05, 0, x);  // ABS_X
  rec(b, 0x05, 1, y);  // ABS_Y
  rec(b, 0x04, 0, 0);  // SYN_REPORT
}
void gesture(Bytes& b, int x0, int y0, int x1, int y1) {
  press(b);
  at(b, x0, y0);
  for (int i = 1; i <= 4; ++i) at(b, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
  lift(b);
  rec(b, 0x7C, 0, 0);  // SYN_REPORT, then pop the queue
}

void evdev(const std::string& dir) {
  const char* t = "fuzz_evdev";
  Bytes b;
  gesture(b, 200, 300, 210, 310);  // tap
  put(dir, t, "tap", b);
  b.clear();
  gesture(b, 10, 300, 80, 300);    // back swipe with edge drags
  gesture(b, 100, 300, 165, 310);  // swipe right
  gesture(b, 200, 500, 205, 300);  // swipe up
  gesture(b, 200, 20, 205, 200);   // notification pull
  gesture(b, 200, 100, 100, 110);  // left: a tap
  put(dir, t, "swipes", b);
  b.clear();
  rec(b, 0x05, 2, 100);  // ABS_MT_POSITION_X before the press
  rec(b, 0x05, 3, 100);
  press(b);
  rec(b, 0x05, 0, 120);
  rec(b, 0x05, 1, 130);
  lift(b);
  // A type-B panel without BTN_TOUCH: slot 0, tracking id 7, moves, lift;
  // then a second tap at the same spot, which brings no coordinates.
  rec(b, 0x05, 4, 0);
  rec(b, 0x05, 5, 7);
  rec(b, 0x05, 2, 300);
  rec(b, 0x05, 3, 400);
  rec(b, 0x04, 0, 0);
  rec(b, 0x05, 2, 390);
  rec(b, 0x04, 0, 0);
  rec(b, 0x05, 5, -1);
  rec(b, 0x04, 0, 0);
  press(b);
  rec(b, 0x04, 0, 0);
  lift(b);
  rec(b, 0x7C, 0, 0);
  rec(b, 0x01, 28, 1);  // key 28 pressed, released, repeated
  rec(b, 0x01, 28, 0);
  rec(b, 0x01, 28, 2);
  rec(b, 0x01, 115, 1);
  put(dir, t, "mt_keys", b);
  b.clear();
  for (int i = 0; i < 150; ++i) rec(b, 0x01, 30, i & 1);  // fills the queue
  put(dir, t, "full", b);
}

Bytes header(uint16_t type, uint32_t tag, uint32_t len) {
  Bytes b;
  u32(b, 0x4B564F01u);
  u16(b, 1);
  u16(b, type);
  u32(b, tag);
  u32(b, len);
  return b;
}

void notify_reply(const std::string& dir) {
  const char* t = "fuzz_notify_reply";
  auto reply = [](uint8_t kind, uint16_t type, uint32_t len, uint32_t status, uint32_t nid) {
    Bytes b{kind};
    u32(b, 5);   // id
    u32(b, 50);  // percent
    b = b + header(type, 0, len);
    u32(b, status);
    u32(b, nid);
    return b;
  };
  put(dir, t, "accepted", reply(0, 33, 8, 0, 7));
  put(dir, t, "refused", reply(0, 33, 8, 5, 7));
  put(dir, t, "wrong_type", reply(0, 2, 8, 0, 7));
  put(dir, t, "short_len", reply(0, 33, 4, 0, 7));
  put(dir, t, "dismiss", reply(1, 2, 8, 0, 5));
  put(dir, t, "progress", reply(2, 2, 8, 0, 5));
  put(dir, t, "cut", Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x4F, 0x56});
}

void launcher_frame(const std::string& dir) {
  const char* t = "fuzz_launcher_frame";
  Bytes show = header(32, 0x4E4F5449u, 344);
  Bytes payload(344, 0);
  const std::string app = "hello", cat = "message", title = "Hi \"there\"\n";
  std::copy(app.begin(), app.end(), payload.begin());
  std::copy(cat.begin(), cat.end(), payload.begin() + 32);
  std::copy(title.begin(), title.end(), payload.begin() + 56);
  payload[332] = 0x88;  // expire 5000 ms
  payload[333] = 0x13;
  payload[336] = 0x32;  // progress 50
  payload[342] = 2;
  show = show + payload;
  Bytes dismiss = header(34, 0x4E4F5444u, 4);
  u32(dismiss, 1);
  Bytes progress = header(36, 0x4E4F5450u, 8);
  u32(progress, 1);
  u32(progress, 150);
  put(dir, t, "show", Bytes{0} + show);
  put(dir, t, "session", Bytes{7} + show + progress + dismiss + dismiss);
  Bytes bad = show;
  bad[12] = 0x59;  // wrong length
  put(dir, t, "bad_len", Bytes{3} + bad + show);
  bad = show;
  bad[0] = 0;
  put(dir, t, "bad_magic", Bytes{1} + bad);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  settings(dir);
  config(dir);
  evdev(dir);
  notify_reply(dir);
  launcher_frame(dir);
  std::printf("make_seeds: %d files in %s, %d failed\n", g_n, dir.c_str(), g_bad);
  return g_bad ? 1 : 0;
}
