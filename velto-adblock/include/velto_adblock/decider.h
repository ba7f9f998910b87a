#ifndef VELTO_ADBLOCK_DECIDER_H
#define VELTO_ADBLOCK_DECIDER_H

/* The decision module that a web process loads to filter sub-resource
 * requests. It reads only the engine cache files named in the configuration
 * it is given, and allows every request whenever its data is missing or
 * damaged (saying so once on standard error). */

#include <stddef.h>

#if defined(__GNUC__)
#define VELTO_DECIDER_API __attribute__((visibility("default")))
#else
#define VELTO_DECIDER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct velto_decider velto_decider;

/* A decider that allows everything until it is configured. */
VELTO_DECIDER_API velto_decider* velto_decider_new(void);
VELTO_DECIDER_API void velto_decider_free(velto_decider* decider);

/* Replaces the configuration: the JSON text the application's blocker
 * writes (the level of every site, and the engine file and policies of each
 * compiled level). Answers 1 when everything loaded, 0 when some or all of it
 * could not be and the affected pages are allowed. */
VELTO_DECIDER_API int velto_decider_configure(velto_decider* decider, const char* config, size_t length);

/* Answers 1 to block. `kind` is the web view's kind name ("script", "image",
 * …, "unknown") or NULL; `page_url` may be NULL or empty. When blocked and
 * `list` is not NULL, the identifier of the list that blocked it is copied
 * there (cut to `list_size` - 1 bytes, always terminated). Safe to call from
 * several threads at once, and concurrently with a configure. */
VELTO_DECIDER_API int velto_decider_decide(velto_decider* decider, const char* url, const char* page_url, const char* kind,
                         int main_frame, char* list, size_t list_size);

#ifdef __cplusplus
}
#endif

#endif
