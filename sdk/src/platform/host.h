// The host twin of the device: no display (kivo_ui_init goes off-screen)
// unless one in memory is asked for,
// system nodes, the settings file and the marker files held in memory, the
// adapter query's output chosen by the caller, a touch source fed through a
// pipe, and a clock that follows CLOCK_MONOTONIC until it is held.
// Tests choose it with platform::use(&platform::host::backend()); the
// desktop simulator keeps its nodes, clock and touch source and puts its own
// display in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace kivo::platform::host {

const platform::backend& backend();
const platform::sys_ops& sys_ops();
const platform::evdev_ops& evdev_ops();
uint64_t now_ms();

// Gives the twin a display of that geometry and depth (16 or 32 bpp) in
// memory, for kivo_ui_init to map; 0 bpp (the default) takes it away again,
// and kivo_ui_init then goes off-screen.
void set_display(int width, int height, int bpp);

// Forgets every node and file, the query output, the display and the held
// clock.
void reset();

// A node or file at path (a sysfs node, the settings file, a marker file)
// with the given contents; set_node(path, nullptr) removes it.
void set_node(const char* path, const char* text);
// The contents at path; false when there is nothing there.
bool node(const char* path, std::string* out);

// What any command prints; null (the default): commands cannot be started.
void set_command_output(const char* text);

// Holds the clock at ms, moves a held (or running) clock on, lets it run.
void clock_hold(uint64_t ms);
void clock_advance(uint64_t ms);
void clock_release();

// The touch source: input nodes event0 .. event7, each a pipe once the
// reader opens it. Node 0 is there from the start as a touch screen whose
// axes are the screen's (480 x 720, no slots); the others appear when
// described.
inline constexpr int kTouchNodes = 8;

// The caps of a 480 x 720 touch screen (BTN_TOUCH, ABS_X/Y and
// ABS_MT_POSITION_X/Y over 0..479 x 0..719, INPUT_PROP_DIRECT), named name.
platform::evdev_caps touch_screen_caps(const char* name = "host touch screen");

// Gives node `node` those caps; a node not present appears (the watch wakes).
void touch_describe(int node, const platform::evdev_caps& caps);
// Takes node `node` away: its reads fail with ENODEV, listing skips it.
void touch_unplug(int node);

// Writes one input-event record to touch node 0 (touch_send_to: to that
// node), as the kernel would, and applies it to the node's state; false
// when the node has not been opened by the reader yet or the pipe is full.
bool touch_send(uint16_t type, uint16_t code, int32_t value);
bool touch_send_to(int node, uint16_t type, uint16_t code, int32_t value);
// Applies a record to the node's state without sending it: one the kernel
// dropped because the reader fell behind.
void touch_lose(int node, uint16_t type, uint16_t code, int32_t value);
// Closes the touch source's pipe (the reader then sees a hang-up).
void touch_close();

}  // namespace kivo::platform::host
