// Shared by the simulator's files: the display twin's pictures, the touch
// records, the gesture steps and the app's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

inline constexpr int kWidth = 480, kHeight = 720;

struct options {
  int scale = 1;
  bool counter = false;
  std::string shot, record;
};

// One gesture step, as on the command line or one line of a script.
struct step {
  enum kind { after, tap, drag, down, move, up, key, shot } k = after;
  int a[5] = {};
  std::string file;
};

// Parses a step from its word ("tap") and argument ("10,20"); false with
// the reason in *why.
bool parse_step(const std::string& word, const std::string& arg, step* out, std::string* why);
// The steps of a script's text (name is for the messages); false with the
// file's name and line in *why.
bool parse_script(const std::string& text, const std::string& name, std::vector<step>* steps,
                  std::string* why);
bool load_script(const std::string& path, std::vector<step>* steps, std::string* why);

// The largest script (or record) and settings file taken, and the most
// steps a script may hold.
inline constexpr size_t kMaxScriptBytes = 16u << 20;
inline constexpr size_t kMaxSettingsBytes = 1u << 20;
inline constexpr size_t kMaxSteps = 1u << 20;

// Reads a whole regular file of at most max bytes; false with the reason
// (never blocks on a FIFO, never reads a device).
bool read_text_file(const std::string& path, size_t max, std::string* out, std::string* why);

// Opens path for writing, created or emptied; -1 with the reason when it is
// not a regular file (a FIFO would hold the run, a device is not a file).
int open_output(const std::string& path, std::string* why);

// Writes len bytes to path, flushed to the disk and closed, every step
// checked; false with the reason.
bool write_whole_file(const std::string& path, const void* data, size_t len, std::string* why);

// Ends the player's waits (the window closed); play returns at its next step.
void stop_playing();

// The range of a step's numbers (coordinates, times, key codes).
inline constexpr int kMinStepNumber = -100000, kMaxStepNumber = 10000000;

// A step as one line of a script, which parse_script reads back as the same
// step; a pause of any length as "after" lines within the range.
std::string format_step(const step& s);
std::string format_pause(uint64_t ms);

// The i-th of n points from from to to, computed without overflow.
int drag_at(int from, int to, int i, int n);
// Plays the steps in order (on the calling thread); false with the reason.
bool play(const std::vector<step>& steps, std::string* why);

// The frame counter drawn over the picture when toggled on.
struct overlay {
  bool counter = false;
  uint64_t frames = 0;
  int per_second = 0;
};

// Frames presented so far.
uint64_t presents();
// The last presented frame as 8-bit RGB, with the shell's band and the
// overlay; settled_frame declines (false) while a copy may be under way.
void composite(std::vector<uint8_t>& rgb, const overlay* ov);
bool settled_frame(std::vector<uint8_t>& rgb, const overlay* ov);
// Writes the picture; false with the reason (a short write, a full disk, a
// path that is not a regular file).
bool write_png(const std::string& path, const std::vector<uint8_t>& rgb, std::string* why);

// Touch panel and key records, as the device's panel sends them (recorded
// into --record's script as they go).
void touch_down(int x, int y);
void touch_move(int x, int y);
void touch_up();
void key(int code, int value);

bool app_done();

// The window's loop on the main thread; returns the exit status.
int window(const options& opt, const std::vector<step>& steps);

}  // namespace sim
