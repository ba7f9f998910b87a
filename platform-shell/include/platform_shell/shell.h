#ifndef PLATFORM_SHELL_SHELL_H
#define PLATFORM_SHELL_SHELL_H

/* The process entry and the hosting shim, as plain C functions. */

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the browser's window options and runs it; returns when it has quit. */
void zub_main(void);

/* Hosting views supplied by named providers is not available on this
 * platform: make answers no view and logs why; update does nothing. */
void* zub_swiftui_make(const char* name, const char* props, const char* key);
void zub_swiftui_update(void* view, const char* props);

#ifdef __cplusplus
}
#endif

#endif
