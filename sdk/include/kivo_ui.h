/*
 * Kivo UI: touchscreen user-interface SDK for a 480 x 720 portrait Linux
 * device. This is the one header an application includes: plain C (C11 or
 * C++), every function with C linkage.
 *
 * The API is grouped by module in the order an app meets them: surface and
 * drawing, text, theme, widgets, layout, lists, registry and views, input and
 * run loop, modal UI, status bar, services, and last what the executable
 * itself must supply (font engine, overlay hooks).
 */
#ifndef KIVO_UI_H
#define KIVO_UI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#include "kivo_ui/types.h"
#include "kivo_ui/gfx.h"
#include "kivo_ui/text.h"
#include "kivo_ui/theme.h"
#include "kivo_ui/widget.h"
#include "kivo_ui/draw.h"
#include "kivo_ui/view.h"
#include "kivo_ui/input.h"
#include "kivo_ui/activity.h"
#include "kivo_ui/modal.h"
#include "kivo_ui/sys.h"
#include "kivo_ui/log.h"
#include "kivo_ui/config.h"
#include "kivo_ui/notify.h"
#include "kivo_ui/img.h"
#include "kivo_ui/host.h"

#ifdef __cplusplus
}
#endif

#endif /* KIVO_UI_H */
