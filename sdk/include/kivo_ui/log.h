/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_LOG_H
#define KIVO_UI_LOG_H

/* Logging ---------------------------------------------------------------------
 * One printf-style call for the SDK and applications. Lines go to
 * $KIVO_LOG_DIR/apps/$KIVO_LOG_APP/logs/<start stamp>_<pid>[_N].log (rotated
 * at 2 MiB, older files pruned to 50 MiB), or to standard error when no log
 * directory is set or the file cannot be opened. Thread-safe; initialises
 * itself on first use (the environment is read once). */

#define KIVO_LOG_DEBUG 0
#define KIVO_LOG_INFO 1
#define KIVO_LOG_WARN 2
#define KIVO_LOG_ERROR 3

/* Records one message when level (as unsigned) is at or above the threshold;
 * a level outside 0..3 is named "ERROR". Messages are cut to 1023 bytes; a
 * null fmt records nothing. */
void kivo_log(int level, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/* Sets the threshold; any value is accepted. */
void kivo_log_set_level(int level);
/* The current threshold. */
int kivo_log_get_level(void);

#endif
