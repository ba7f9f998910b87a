/* The resource scheme for a host other than the built-in renderer. Texts are
 * NUL-terminated UTF-8; a null or invalid text counts as empty. Every pointer
 * an accessor returns lives until zub_web_resource_free of its response. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zub_web_resource zub_web_resource;
typedef void (*zub_web_resource_callback)(void* user_data, zub_web_resource* response);

/* Queues the request on the resource pool; the callback, on a pool thread,
 * gets the response and owns it. */
void zub_web_resource_start(uint64_t provider, const char* url, const char* method, const char* range,
                            void* user_data, zub_web_resource_callback callback);
/* Answers on the calling thread; the caller owns the response. */
zub_web_resource* zub_web_resource_read(uint64_t provider, const char* url, const char* method, const char* range);
uint16_t zub_web_resource_status(const zub_web_resource* response);
const char* zub_web_resource_mime(const zub_web_resource* response);
const char* zub_web_resource_headers(const zub_web_resource* response);
size_t zub_web_resource_len(const zub_web_resource* response);
const uint8_t* zub_web_resource_data(const zub_web_resource* response);
/* Null does nothing. */
void zub_web_resource_free(zub_web_resource* response);

#ifdef __cplusplus
}
#endif
