/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_WIDGET_H
#define KIVO_UI_WIDGET_H

#endif
