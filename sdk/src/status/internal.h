// Theme module internals shared with its tests: the dark-schedule rule and
// the local clock it is decided against.
#pragma once

namespace kivo::status {

// Dark-period rule: start == end means no schedule (-1: caller falls back to
// the manual theme); start < end dark for start <= now < end; start > end
// (wrapping past midnight) dark for now >= start or now < end. 1 dark, 0 light.
int theme_should_dark(int now, int start, int end);

// Replaces the local minute-of-day clock (null restores the real one).
void set_clock(int (*min_of_day)());

}  // namespace kivo::status
