/* Included by kivo_ui.h inside its extern "C" block; include kivo_ui.h instead. */
#ifndef KIVO_UI_CONFIG_H
#define KIVO_UI_CONFIG_H

/* Config store ----------------------------------------------------------------
 * Per-application key/value settings, one file "<dir>/<key>.cfg" per key
 * holding the raw value (at most 4096 bytes). The directory is KIVO_DATA_DIR,
 * else "/tmp/kivocfg_<pid>". Keys keep A-Z a-z 0-9 '-' '.' '_' (any other
 * byte becomes '_') and their first 64 characters. Any thread may call.
 * Results: 0 ok, -1 bad argument or key, -2 no value, -5 file cannot be
 * opened or written, -6 no usable directory or path too long. */

/* The data directory, created on first use; null when it cannot be made. */
const char *kivo_config_dir(void);
/* Stores value under key (null value: empty), replacing the old one whole.
 * 0, -1 (null/empty key), -5, -6. */
int kivo_config_set(const char *key, const char *value);
/* Copies at most size - 1 bytes of the value into buf and terminates it.
 * Null buf or size <= 0: -1, nothing written; else buf starts empty and the
 * result is 0, -1 (bad key), -2 (no value) or -6. */
int kivo_config_get(const char *key, char *buf, int size);
/* The value as a decimal integer (strtol, low 32 bits); def when nothing is
 * stored, the key is bad or the text starts with no digits. */
int kivo_config_int(const char *key, int def);
/* 1 for exactly "1" "true" "yes" "on", 0 for "0" "false" "no" "off"
 * (case-sensitive, untrimmed); def for anything else or no value. */
int kivo_config_bool(const char *key, int def);
/* Deletes the key's value; bad keys and missing values are ignored. */
void kivo_config_remove(const char *key);

#endif
