#ifndef ZUB_PIECE_WEBVIEW_REQUEST_DECIDER_H
#define ZUB_PIECE_WEBVIEW_REQUEST_DECIDER_H

/* The entry points a request decision module exports for the web-process
 * request filter, each name under the module's own prefix ("{prefix}_new"
 * and so on). The filter calls decide from the web process's network
 * thread; a module must allow whatever it cannot decide. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* (*zub_request_decider_new_fn)(void);
typedef void (*zub_request_decider_free_fn)(void* decider);
/* The configuration text the application gave; answers 1 when all of it loaded. */
typedef int (*zub_request_decider_configure_fn)(void* decider, const char* config, size_t length);
/* Answers 1 to block. `kind` is a resource kind name ("script", "image", …,
 * "unknown"); `page_url` may be empty. When blocking, the identifier of the
 * rule list that decided may be copied to `list` (always terminated). */
typedef int (*zub_request_decider_decide_fn)(void* decider, const char* url, const char* page_url, const char* kind,
                                             int main_frame, char* list, size_t list_size);

#ifdef __cplusplus
}
#endif

#endif
