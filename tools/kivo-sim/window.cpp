// The simulator's window: each presented frame scaled 1x or 2x, the mouse
// as the finger (left button), keys as evdev key records, F1 for the frame
// counter and the SDK's performance overlay. Gestures given on the command line play on a thread of their own
// meanwhile.
#include <SDL.h>
#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kivo_ui.h"
#include "sim_internal.h"

namespace sim {
namespace {

// Maps an SDL key symbol to its evdev code, or -1 for a key with no entry, which the caller drops.
// Letters need a table because evdev numbers them by keyboard row, not by alphabet. The digits 1
// to 9 run in order in both sets, so SDLK_3 gives KEY_1 + 2, which is KEY_3; zero comes before 1
// in SDL but after 9 in evdev, hence its own case.
int evdev_key(SDL_Keycode k) {
  static constexpr int kLetters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                       KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                       KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
  if (k >= SDLK_a && k <= SDLK_z) return kLetters[k - SDLK_a];
  if (k >= SDLK_1 && k <= SDLK_9) return KEY_1 + (k - SDLK_1);
  switch (k) {
  case SDLK_0: return KEY_0;
  case SDLK_RETURN: return KEY_ENTER;
  case SDLK_BACKSPACE: return KEY_BACKSPACE;
  case SDLK_ESCAPE: return KEY_ESC;
  case SDLK_SPACE: return KEY_SPACE;
  case SDLK_TAB: return KEY_TAB;
  case SDLK_UP: return KEY_UP;
  case SDLK_DOWN: return KEY_DOWN;
  case SDLK_LEFT: return KEY_LEFT;
  case SDLK_RIGHT: return KEY_RIGHT;
  default: return -1;
  }
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Returns 1 when no window can be opened and 0 once the loop has ended, even if a step failed. The
// player thread holds steps by reference, so it is joined before the return.
int window(const options& opt, const std::vector<step>& steps) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kivo-sim: no display: %s (use --shot to run without a window)\n",
                 SDL_GetError());
    return 1;
  }
  // With no display the toolkit falls back to drawing nowhere; that is a
  // window only when asked for by name (SDL_VIDEODRIVER).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // asked is null when the variable is unset, so it is tested before the compare.
  // SDL_VIDEODRIVER=dummy with the dummy driver passes; the same driver unasked is refused.
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && !std::strcmp(asked, driver))) {
    std::fprintf(stderr,
                 "kivo-sim: no display to open a window on (DISPLAY is %s); use --shot to run "
                 "without a window\n",
                 std::getenv("DISPLAY") ? "set but unusable" : "not set");
    SDL_Quit();
    return 1;
  }
  const int s = opt.scale;
  SDL_Window* win = SDL_CreateWindow("kivo-sim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     kWidth * s, kHeight * s, 0);
  SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, 0) : nullptr;
  SDL_Texture* tex = ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                             kWidth, kHeight)
                         : nullptr;
  // Each creation above is skipped once an earlier one fails, so a null tex stands for all three
  // failures.
  if (!tex) {
    std::fprintf(stderr, "kivo-sim: cannot open the window: %s\n", SDL_GetError());
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    SDL_Quit();
    return 1;
  }

  std::thread player;
  // A failing step is only reported; the window stays open for use by hand.
  if (!steps.empty())
    player = std::thread([&steps] {
      std::string why;
      if (!play(steps, &why)) std::fprintf(stderr, "kivo-sim: %s\n", why.c_str());
    });

  overlay ov;
  ov.counter = opt.counter;
  std::vector<uint8_t> rgb;
  uint64_t shown = ~0ull, second_start = SDL_GetTicks64(), second_frames = presents();
  bool finger = false, quit = false, dirty = true;
  while (!quit && !app_done()) {
    SDL_Event e;
    // Waits at most 8 ms, so new frames and the app's end are noticed without input; the inner
    // loop then drains whatever else is queued.
    if (SDL_WaitEventTimeout(&e, 8)) {
      do {
        switch (e.type) {
        case SDL_QUIT: quit = true; break;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.button == SDL_BUTTON_LEFT && !finger) {
            finger = true;
            // Window pixels become panel pixels: at scale 2, 959,1439 gives 479,719. The clamp
            // holds a drag that leaves the window at the panel's edge.
            touch_down(clampi(e.button.x / s, 0, kWidth - 1), clampi(e.button.y / s, 0, kHeight - 1));
          }
          break;
        case SDL_MOUSEMOTION:
          if (finger)
            touch_move(clampi(e.motion.x / s, 0, kWidth - 1), clampi(e.motion.y / s, 0, kHeight - 1));
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.button == SDL_BUTTON_LEFT && finger) {
            finger = false;
            touch_up();
          }
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (e.key.keysym.sym == SDLK_F1) {
            if (e.type == SDL_KEYDOWN && !e.key.repeat) {
              ov.counter = !ov.counter;
              // With the app's own figures: the SDK's performance overlay.
              kivo_ui_perf_overlay(ov.counter ? 1 : 0);
              dirty = true;
            }
          } else if (!e.key.repeat) {
            // The desktop's auto-repeats are dropped above, so a held key sends one press and one
            // release.
            const int code = evdev_key(e.key.keysym.sym);
            if (code >= 0) key(code, e.type == SDL_KEYDOWN ? 1 : 0);
          }
          break;
        case SDL_WINDOWEVENT: dirty = true; break;
        default: break;
        }
      } while (SDL_PollEvent(&e));
    }
    const uint64_t now = SDL_GetTicks64();
    // Counts frames over at least 1000 ms: going from 300 to 360 presents shows 60.
    if (now - second_start >= 1000) {
      ov.per_second = (int)(presents() - second_frames);
      second_frames = presents();
      second_start = now;
      dirty = true;  // the counter's rate and the band's clock
    }
    // Read before the picture is copied: a frame landing in between leaves the count behind, which
    // costs one more redraw instead of a missed frame.
    ov.frames = presents();
    // When settled_frame declines, shown and dirty keep their values, so the next pass tries
    // again.
    if ((ov.frames != shown || dirty) && settled_frame(rgb, &ov)) {
      shown = ov.frames;
      dirty = false;
      // Rows are packed RGB, 1440 bytes each. The copy below has no target rectangle, so it
      // stretches the picture over the whole window, which does the scaling.
      SDL_UpdateTexture(tex, nullptr, rgb.data(), kWidth * 3);
      SDL_RenderClear(ren);
      SDL_RenderCopy(ren, tex, nullptr, nullptr);
      SDL_RenderPresent(ren);
    }
  }
  // Closing the window in mid-drag would otherwise leave the touch without its release.
  if (finger) touch_up();
  // Must come before the join, which would otherwise sit through the script's remaining waits.
  stop_playing();
  if (player.joinable()) player.join();
  SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(ren);
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}

}  // namespace sim
