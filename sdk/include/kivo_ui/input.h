/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_INPUT_H
#define KIVO_UI_INPUT_H

/* Touch input and event queue ------------------------------------------------
 * A reader thread follows one touch pointer on the evdev nodes
 * /dev/input/event0..7, classifies each touch when the finger lifts and
 * queues high-level events in a bounded queue (127 waiting at most; a full
 * queue drops the newest). The run loop and the modal loops pop the queue on
 * the UI thread; any thread may inject. */

/* Event kinds (kivo_input_event_t.type) and their arguments a, b. */
#define KIVO_EV_KEY 1        /* evdev key code, 1 pressed / 0 released */
#define KIVO_EV_TAP 2        /* x, y at release */
#define KIVO_EV_SWIPE 3      /* KIVO_SWIPE_* direction, distance in px */
#define KIVO_EV_EDGE_DRAG 4  /* origin x (0..23), current x */
#define KIVO_EV_NOTIF_PULL 5 /* origin y, vertical distance in px */
#define KIVO_EV_TOUCH_DOWN 6 /* x, y of the touch's origin */
#define KIVO_EV_TOUCH_MOVE 7 /* x, y of the new position */
#define KIVO_EV_LONG_PRESS 8 /* x, y where the finger is held */

/* Swipe directions (a of KIVO_EV_SWIPE). There is no left swipe: a move to
 * the left is a tap. KIVO_SWIPE_BACK (right from the left edge) means back. */
#define KIVO_SWIPE_BACK 0
#define KIVO_SWIPE_RIGHT 1
#define KIVO_SWIPE_UP 2
#define KIVO_SWIPE_DOWN 3

/* One queued event, copied by value. */
struct kivo_input_event {
  uint8_t type; /* KIVO_EV_* */
  int32_t a;
  int32_t b;
};

/* Starts the reader thread on the first call; later calls (and a failed
 * thread creation) do nothing. */
void kivo_input_start(void);
/* Copies the oldest event into *ev and returns 1; 0 when ev is null or the
 * queue is empty. */
int kivo_input_pop(kivo_input_event_t *ev);
/* Discards every pending event. */
void kivo_input_drain(void);
/* Queues (type, a, b) as the reader would (type kept as its low 8 bits);
 * dropped when the queue is full. Any thread. */
void kivo_input_inject(int type, int a, int b);

/* Live touch state: 1 while the finger is down. */
int kivo_input_touch_down(void);
/* Latest x / y of the pointer; -1 when unknown. */
int kivo_input_touch_x(void);
int kivo_input_touch_y(void);
/* Milliseconds since the press, saturated at 0xFFFFFFFF; 0 when up. */
uint32_t kivo_input_touch_hold_ms(void);
/* Synthetic touch: pressed != 0 puts the finger down at (x, y) as if pressed
 * held_ms ago (origin known, nothing queued); pressed == 0 clears the state. */
void kivo_input_touch_set(int pressed, int x, int y, uint32_t held_ms);
/* Synthetic move to (x, y) without queuing; no-op unless down with an origin. */
void kivo_input_touch_move(int x, int y);
/* Lifts the finger and classifies the touch as the reader would; no-op when up. */
void kivo_input_touch_release(void);

/* Sets (or with null removes) the function called for a long press. */
void kivo_ui_set_long_press_cb(void (*cb)(int x, int y));
/* Sets the long-press time in ms; a value <= 0 sets the default 500. */
void kivo_ui_set_long_press_ms(int ms);
/* The long-press time in ms. */
int kivo_ui_long_press_ms(void);
/* Queues KIVO_EV_LONG_PRESS (once per touch) when a callback is set and the
 * finger has been held long enough within 12 px of its origin; 1 when it did. */
int kivo_input_long_press_poll(void);
/* 1 when 0 <= y < hot_zone (a downward swipe from there pulls notifications). */
int kivo_ui_input_is_notif_pull(int y, int hot_zone);

/* Run loop and application callbacks -----------------------------------------
 * kivo_ui_run is the application's main loop on the UI thread: it delivers
 * queued events to the callbacks below, ticks the application at most every
 * 16 ms, refreshes the status bar once a second and redraws an open keyboard.
 * It returns when an exit is requested. */

/* The application's callbacks; any of them may be null. */
struct kivo_ui_callbacks {
  void (*on_key)(int code, int value);            /* KIVO_EV_KEY */
  void (*on_tap)(int x, int y);                   /* a tap nobody else took */
  void (*on_swipe)(int dir, int dist, int reserved); /* KIVO_SWIPE_*, px, 0 */
  void (*on_tick)(void);                          /* at most every 16 ms */
  void (*on_swipe_progress)(int origin_x, int dx); /* left-edge drag, dx > 0 */
  void (*on_touch_down)(int x, int y);
  void (*on_touch_move)(int x, int y);
};

/* Installs cbs (null keeps the earlier table, or none) and runs the loop
 * until kivo_ui_request_exit; events other than keys are dropped during the
 * first 500 ms. */
void kivo_ui_run(const kivo_ui_callbacks_t *cbs);
/* Ends the running loop; safe from a signal handler and from any thread. An
 * exit requested before kivo_ui_run starts has no effect. */
void kivo_ui_request_exit(void);
/* Runs on_tick when a table with one is installed and more than 15 ms passed
 * since the last tick; for loops that run instead of kivo_ui_run. */
void kivo_ui_feed_tick(void);
/* Writes "1" to /tmp/kivo_app_activity at most every 500 ms, on the device
 * only; failures are ignored. */
void kivo_ui_activity_ping(void);

#endif
