/* Tessaro Internet Components: the host's view of the library.
 *
 * Every component exports seven functions named COMPONENT_Init, _Close, _Get, _Set,
 * _GetLastError, _DoEvents and _CheckIndex. Values and results are pointer-sized, which is
 * exactly 32 bits on the 32-bit Windows target. Property, action and event numbers of each
 * component are listed below as named constants; they never change.
 */
#ifndef TESSARO_TESSARO_H
#define TESSARO_TESSARO_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define TESSARO_CALL __stdcall
#else
#define TESSARO_CALL
#endif

#if defined(_WIN32)
#if defined(TESSARO_BUILD)
#define TESSARO_EXPORT /* exports come from the generated .def */
#else
#define TESSARO_EXPORT __declspec(dllimport)
#endif
#else
#define TESSARO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle returned by Init. */
typedef struct TessaroInstance TessaroInstance;

/* The host's event callback: cookie given to Init, 1-based event number, parameter count,
 * values[count + 1] (pointer-sized) and lengths[count + 1] (32-bit); the last entry of both
 * arrays is 0. Strings are NUL-terminated pointers with length 0; binary values are a pointer
 * with their byte count. Pointers are valid only during the call. */
typedef intptr_t(TESSARO_CALL* EventCallback)(intptr_t cookie, int32_t event, int32_t count,
                                              intptr_t* values, int32_t* lengths);

#define TESSARO_DECLARE_COMPONENT(Name)                                                        \
    TESSARO_EXPORT TessaroInstance* TESSARO_CALL Name##_Init(intptr_t cookie,                 \
                                                             EventCallback callback);          \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_Close(TessaroInstance* instance);             \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_Get(TessaroInstance* instance, int32_t id,    \
                                                    int32_t index, int32_t* length);           \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_Set(TessaroInstance* instance, int32_t id,    \
                                                    int32_t index, intptr_t value,             \
                                                    int32_t length);                           \
    TESSARO_EXPORT const char* TESSARO_CALL Name##_GetLastError(TessaroInstance* instance);   \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_DoEvents(TessaroInstance* instance);          \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_CheckIndex(TessaroInstance* instance,         \
                                                           int32_t id, int32_t index);

/* Result of Set for an unknown or read-only property. */
#define TESSARO_UNKNOWN_PROPERTY (-1)

/* Codes shared by all components. */
#define TESSARO_OK 0
#define TESSARO_OUT_OF_MEMORY 200
#define TESSARO_INTERRUPTED 301
#define TESSARO_FILE_OPEN_FAILED 302

/* The six Winsock-information properties, relative to where a component places the first. */
#define TESSARO_WINSOCK_INFO 0
#define TESSARO_WINSOCK_LOADED 1
#define TESSARO_WINSOCK_MAX_DATAGRAM_SIZE 2
#define TESSARO_WINSOCK_MAX_SOCKETS 3
#define TESSARO_WINSOCK_PATH 4
#define TESSARO_WINSOCK_STATUS 5

/* Common private window message numbers, for hosts that run their own loop. */
#define TESSARO_WM_INTERRUPT 0x433

#ifdef __cplusplus
}
#endif

#endif /* TESSARO_TESSARO_H */
