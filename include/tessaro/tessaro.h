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

#define TESSARO_DECLARE_COMPONENT(Name)                                                           \
    TESSARO_EXPORT TessaroInstance* TESSARO_CALL Name##_Init(intptr_t cookie,                     \
                                                             EventCallback callback);             \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_Close(TessaroInstance* instance);                 \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_Get(TessaroInstance* instance, int32_t id,        \
                                                    int32_t index, int32_t* length);              \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_Set(                                              \
        TessaroInstance* instance, int32_t id, int32_t index, intptr_t value, int32_t length);    \
    TESSARO_EXPORT const char* TESSARO_CALL Name##_GetLastError(TessaroInstance* instance);       \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_DoEvents(TessaroInstance* instance);              \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_CheckIndex(TessaroInstance* instance, int32_t id, \
                                                           int32_t index);

/* Result of Set for an unknown or read-only property. */
#define TESSARO_UNKNOWN_PROPERTY (-1)

/* Codes shared by all components. */
#define TESSARO_OK 0
#define TESSARO_OUT_OF_MEMORY 200
#define TESSARO_INTERRUPTED 301
#define TESSARO_FILE_OPEN_FAILED 302

/* The six Winsock-information properties, relative to where a component places the first. */
/* clang-format off */
#define TESSARO_WINSOCK_INFO 0              /* string, read only: Winsock's description, or why it did not load */
#define TESSARO_WINSOCK_LOADED 1            /* boolean: this instance holds a Winsock reference */
#define TESSARO_WINSOCK_MAX_DATAGRAM_SIZE 2 /* integer, read only: 0 when not loaded */
#define TESSARO_WINSOCK_MAX_SOCKETS 3       /* integer, read only: 0 when not loaded */
#define TESSARO_WINSOCK_PATH 4              /* string: the DLL loaded, "WSOCK32.DLL" by default */
#define TESSARO_WINSOCK_STATUS 5            /* string, read only: Winsock's status, "Down" when not loaded */
/* clang-format on */

/* A port written beyond 16 bits (RemotePort, LocalPort of the stream components). */
#define TESSARO_PORT_OUT_OF_RANGE 120
/* A reply or header line of the command/response clients longer than 65536 bytes: the action
 * fails and the connection is closed. */
#define TESSARO_LINE_TOO_LONG 121

/* Common private window message numbers, for hosts that run their own loop. */
#define TESSARO_WM_INTERRUPT 0x433

/* The components' numbers keep their aligned comments. */
/* clang-format off */

/* VUZuviri: the TCP server. Properties marked "per connection" take the ConnectionId as the
 * index of Get and Set; a bad index reads 0 and writes TESSARO_VUZUVIRI_INVALID_CONNECTION_ID. */
#define TESSARO_VUZUVIRI_RECEIVE_ENABLED 1     /* boolean, per connection */
#define TESSARO_VUZUVIRI_LAST_SEND_COUNT 2     /* integer, per connection, read only */
#define TESSARO_VUZUVIRI_CONNECTION_SOCKET 3   /* integer, per connection, read only */
#define TESSARO_VUZUVIRI_IS_CONNECTED 4        /* boolean, per connection; false disconnects */
#define TESSARO_VUZUVIRI_SEND_DATA 5           /* binary, per connection, write only */
#define TESSARO_VUZUVIRI_LINE_TERMINATOR 6     /* binary, per connection */
#define TESSARO_VUZUVIRI_RECEIVE_BUFFER_SIZE 7 /* integer, for connections accepted later */
#define TESSARO_VUZUVIRI_KEEP_ALIVE 8          /* boolean, for connections accepted later */
#define TESSARO_VUZUVIRI_LINGER 9              /* boolean, for connections accepted later */
#define TESSARO_VUZUVIRI_LISTENING 10          /* boolean */
#define TESSARO_VUZUVIRI_LOCAL_ADDRESS 11      /* string, per connection, read only */
#define TESSARO_VUZUVIRI_LOCAL_HOST 12         /* string: the address to listen on */
#define TESSARO_VUZUVIRI_LOCAL_PORT 13         /* integer */
#define TESSARO_VUZUVIRI_MAX_LINE_SIZE 14      /* integer, for connections accepted later */
#define TESSARO_VUZUVIRI_SEND_BUFFER_SIZE 15   /* integer, for connections accepted later */
#define TESSARO_VUZUVIRI_REMOTE_HOST 16        /* string, per connection, read only */
#define TESSARO_VUZUVIRI_REMOTE_PORT 17        /* integer, per connection, read only */
#define TESSARO_VUZUVIRI_SOCKET_HANDLE 18      /* integer, read only: the listening socket */
#define TESSARO_VUZUVIRI_WINSOCK_FIRST 19      /* the six Winsock-information properties */

/* Events and their parameters. */
#define TESSARO_VUZUVIRI_CONNECTION_OPENED 1  /* ConnectionId, StatusCode, Description */
#define TESSARO_VUZUVIRI_CONNECTION_REQUEST 2 /* Accept: set values[0] to 0 to refuse */
#define TESSARO_VUZUVIRI_DATA_IN 3            /* ConnectionId, Text (binary), LineComplete */
#define TESSARO_VUZUVIRI_CONNECTION_CLOSED 4  /* ConnectionId, StatusCode, Description */
#define TESSARO_VUZUVIRI_ERROR 5              /* ErrorCode, Description */
#define TESSARO_VUZUVIRI_SEND_READY 6         /* ConnectionId */

/* Connections open at a time (ConnectionId 1 to 995) and the codes of the component. */
#define TESSARO_VUZUVIRI_MAX_CONNECTIONS 995
#define TESSARO_VUZUVIRI_ALREADY_LISTENING 104
#define TESSARO_VUZUVIRI_LOCAL_PORT_BUSY 106
#define TESSARO_VUZUVIRI_LOCAL_HOST_BUSY 107
#define TESSARO_VUZUVIRI_INVALID_CONNECTION_ID 126

TESSARO_DECLARE_COMPONENT(VUZuviri)

/* VOZiru: the TCP client. */
#define TESSARO_VOZIRU_RECEIVE_ENABLED 1     /* boolean; true resumes and delivers waiting data */
#define TESSARO_VOZIRU_LAST_SEND_COUNT 2     /* integer, read only: bytes taken by the last send */
#define TESSARO_VOZIRU_IS_CONNECTED 3        /* boolean; true connects, false closes */
#define TESSARO_VOZIRU_SEND_DATA 4           /* binary, write only */
#define TESSARO_VOZIRU_LINE_TERMINATOR 5     /* binary; empty: data is passed through as received */
#define TESSARO_VOZIRU_RECEIVE_BUFFER_SIZE 6 /* integer */
#define TESSARO_VOZIRU_KEEP_ALIVE 7          /* boolean */
#define TESSARO_VOZIRU_LINGER 8              /* boolean; false: a close resets the connection */
#define TESSARO_VOZIRU_LOCAL_HOST 9          /* string, read only */
#define TESSARO_VOZIRU_LOCAL_PORT 10         /* integer */
#define TESSARO_VOZIRU_MAX_LINE_SIZE 11      /* integer, 1 to 65535: the longest line delivered whole */
#define TESSARO_VOZIRU_SEND_BUFFER_SIZE 12   /* integer */
#define TESSARO_VOZIRU_REMOTE_HOST 13        /* string: a dotted address or a name, resolved at once */
#define TESSARO_VOZIRU_REMOTE_PORT 14        /* integer */
#define TESSARO_VOZIRU_SOCKET_HANDLE 15      /* integer, read only; -1 when none */
#define TESSARO_VOZIRU_WINSOCK_FIRST 16      /* the six Winsock-information properties */

/* Events and their parameters. */
#define TESSARO_VOZIRU_CONNECT_DONE 1      /* StatusCode, Description */
#define TESSARO_VOZIRU_DATA_IN 2           /* Text (binary, NUL after it), LineComplete; the
                                            * result matters for a full-buffer piece only:
                                            * non-zero ends the current read pass */
#define TESSARO_VOZIRU_CONNECTION_CLOSED 3 /* StatusCode, Description */
#define TESSARO_VOZIRU_ERROR 4             /* ErrorCode, Description */
#define TESSARO_VOZIRU_SEND_READY 5        /* no parameters */

/* Codes of the component (Winsock errors come from 10000). */
#define TESSARO_VOZIRU_REMOTE_PORT_BUSY 100
#define TESSARO_VOZIRU_REMOTE_HOST_BUSY 101
#define TESSARO_VOZIRU_REMOTE_HOST_INVALID 102
#define TESSARO_VOZIRU_ALREADY_CONNECTED 104
#define TESSARO_VOZIRU_LOCAL_PORT_BUSY 106
#define TESSARO_VOZIRU_MAX_LINE_SIZE_BUSY 112
#define TESSARO_VOZIRU_MAX_LINE_SIZE_INVALID 113 /* "MaxLineSize must be between 1 and 65535." */
#define TESSARO_VOZIRU_REMOTE_PORT_ZERO 116

TESSARO_DECLARE_COMPONENT(VOZiru)

/* VirUder: uuencode, base64, quoted-printable and URL encoding of files and memory. It owns
 * no window: DoEvents returns 0. */
#define TESSARO_VIRUDER_ACTION 1          /* integer, write starts an action; reads 0 */
#define TESSARO_VIRUDER_DECODED_DATA 2    /* binary: decoded bytes, or the decoded file's name */
#define TESSARO_VIRUDER_ENCODED_DATA 3    /* binary: encoded bytes, or the encoded file's name;
                                           * a run of '?' numbers the part files */
#define TESSARO_VIRUDER_PART_NUMBER 4     /* integer, read only: last part file written or read */
#define TESSARO_VIRUDER_FILE_NAME 5       /* string, up to 259 characters: the "begin" line's
                                           * name, and the decoded file's */
#define TESSARO_VIRUDER_FORMAT 6          /* integer: TESSARO_VIRUDER_FORMAT_* */
#define TESSARO_VIRUDER_STRICT_UUDECODE 7 /* boolean, default true */
#define TESSARO_VIRUDER_MAX_PART_SIZE 8   /* integer: encoding, bytes per part file (0: one file;
                                           * uuencoding takes 0 or more than 244); decoding,
                                           * the output buffer's size hint */
#define TESSARO_VIRUDER_FILE_MODE 9       /* string, up to 9 characters, default "0755" */
#define TESSARO_VIRUDER_OVERWRITE 10      /* boolean, default false */
#define TESSARO_VIRUDER_PROGRESS_STEP 11  /* integer 0 to 255, default 1; 0: no Progress */

/* Actions (values of TESSARO_VIRUDER_ACTION); other values do nothing. */
#define TESSARO_VIRUDER_DECODE_FILE 1
#define TESSARO_VIRUDER_ENCODE_FILE 2
#define TESSARO_VIRUDER_DECODE_MEMORY 3
#define TESSARO_VIRUDER_ENCODE_MEMORY 4

#define TESSARO_VIRUDER_FORMAT_UUENCODE 0
#define TESSARO_VIRUDER_FORMAT_BASE64 1
#define TESSARO_VIRUDER_FORMAT_QUOTED_PRINTABLE 2
#define TESSARO_VIRUDER_FORMAT_URL 3

/* Events and their parameters. */
#define TESSARO_VIRUDER_PROGRESS 1 /* PercentDone (integer) */

/* Codec codes, shared by VirUder and MIME. */
#define TESSARO_CODEC_SHORT_UUENCODED_FILE 1
#define TESSARO_CODEC_END_NOT_FOUND 2
#define TESSARO_CODEC_CANNOT_CREATE_FILE 3
#define TESSARO_CODEC_CANNOT_OPEN_FILE 4
#define TESSARO_CODEC_CANNOT_READ 5
#define TESSARO_CODEC_CANNOT_WRITE 6
#define TESSARO_CODEC_NO_UUENCODE_FILE_NAME 7
#define TESSARO_CODEC_FILE_EXISTS 8
#define TESSARO_CODEC_OUTPUT_FULL 9
#define TESSARO_CODEC_NO_ENCODED_FILE_NAME 11
#define TESSARO_CODEC_BAD_FILE_NAME 16
#define TESSARO_CODEC_NO_MORE_PARTS 17
#define TESSARO_CODEC_BEGIN_NOT_FOUND 18
#define TESSARO_CODEC_UNUSABLE_BEGIN_NAME 19 /* "begin" names "", "." or ".." */
#define TESSARO_CODEC_PART_SIZE_TOO_SMALL 20 /* uuencoding with MaxPartSize 1 to 244 */
#define TESSARO_CODEC_VALUE_OUT_OF_RANGE 21  /* Format or ProgressStep out of range */
#define TESSARO_CODEC_BUSY 22                /* an action, or a write to a value it works on,
                                              * from inside Progress while an action runs */
#define TESSARO_CODEC_SOURCE_ENDED_EARLY 23  /* the source file shrank while it was read */

TESSARO_DECLARE_COMPONENT(VirUder)

/* SMTP: sends one mail message at a time; every action runs to its end inside Set. */
#define TESSARO_SMTP_ACTION 1              /* integer: write starts an action; reads the one running */
#define TESSARO_SMTP_USE_EXTENDED_HELLO 2  /* boolean, stored as 16 bits (-1 reads 65535) */
#define TESSARO_SMTP_ATTACHED_FILE 3       /* string: file sent after BodyText */
#define TESSARO_SMTP_BCC 4                 /* string: blind copies, never in the header; folded */
#define TESSARO_SMTP_CC 5                  /* string; folded */
#define TESSARO_SMTP_COMMAND 6             /* string, write only: sends it as a raw command */
#define TESSARO_SMTP_DATE 7                /* string; folded */
#define TESSARO_SMTP_FROM 8                /* string: sender; folded */
#define TESSARO_SMTP_HELLO_DOMAIN 9        /* string; empty: the local host name at connect */
#define TESSARO_SMTP_SERVER_REPLY 10       /* string, read only: the last reply line */
#define TESSARO_SMTP_LOCAL_HOST 11         /* string, read only */
#define TESSARO_SMTP_REMOTE_PORT 12        /* integer, default 25 */
#define TESSARO_SMTP_REMOTE_HOST 13        /* string */
#define TESSARO_SMTP_MAX_HEADER_LENGTH 14  /* integer (16 bits), default 72; 0: no folding */
#define TESSARO_SMTP_BODY_TEXT 15          /* string, stored with CR LF line ends, dot-stuffed */
#define TESSARO_SMTP_OTHER_HEADERS 16      /* string: further header lines */
#define TESSARO_SMTP_REPLY_TO 17           /* string; folded */
#define TESSARO_SMTP_SOCKET_HANDLE 18      /* integer, read only; -1 when none */
#define TESSARO_SMTP_SUBJECT 19            /* string; folded */
#define TESSARO_SMTP_TO 20                 /* string: recipients, and the VRFY/EXPN argument */
#define TESSARO_SMTP_WINSOCK_FIRST 21      /* the six Winsock-information properties */

/* Actions (values of TESSARO_SMTP_ACTION); values above 10 do nothing. */
#define TESSARO_SMTP_ACTION_INTERRUPT 0
#define TESSARO_SMTP_ACTION_CONNECT 1
#define TESSARO_SMTP_ACTION_DISCONNECT 2
#define TESSARO_SMTP_ACTION_SEND 3             /* MAIL */
#define TESSARO_SMTP_ACTION_RESET 4            /* clears the message properties */
#define TESSARO_SMTP_ACTION_EXPAND 5           /* EXPN To */
#define TESSARO_SMTP_ACTION_VERIFY 6           /* VRFY To */
#define TESSARO_SMTP_ACTION_SEND_AND_MAIL 7    /* SAML */
#define TESSARO_SMTP_ACTION_SEND_OR_MAIL 8     /* SOML */
#define TESSARO_SMTP_ACTION_SEND_TO_TERMINAL 9 /* SEND */
#define TESSARO_SMTP_ACTION_RAW_COMMAND 10

/* Events and their parameters. */
#define TESSARO_SMTP_END_TRANSFER 1   /* no parameters */
#define TESSARO_SMTP_ERROR 2          /* ErrorCode, Description */
#define TESSARO_SMTP_EXPANSION 3      /* Text */
#define TESSARO_SMTP_PROTOCOL_TRACE 4 /* Direction (0 sent, 1 received, 2 note), Text */
#define TESSARO_SMTP_START_TRANSFER 5 /* no parameters */
#define TESSARO_SMTP_TRANSFER 6       /* ByteCount */

#define TESSARO_SMTP_REFUSED 161          /* the server's reply line is the error text */
#define TESSARO_SMTP_CONNECTION_ERROR 162 /* Error event: failed or lost connection */
#define TESSARO_SMTP_NO_SENDER 164
#define TESSARO_SMTP_NO_RECIPIENT 165
#define TESSARO_SMTP_BUSY 166
#define TESSARO_SMTP_LINE_BREAK 167       /* a command value holds CR, LF or NUL */
#define TESSARO_SMTP_ADDRESS_TOO_LONG 168 /* an address of more than 255 characters */
#define TESSARO_SMTP_BODY_FILE_READ_FAILED 6

TESSARO_DECLARE_COMPONENT(SMTP)

/* POP: reads a mailbox; every action runs to its end inside Set. */
#define TESSARO_POP_ACTION 1          /* integer: write starts an action; reads the one running */
#define TESSARO_POP_COMMAND 2         /* string, write only: sends it as a raw command */
#define TESSARO_POP_SERVER_REPLY 3    /* string, read only: the last reply line */
#define TESSARO_POP_LOCAL_FILE 4      /* string: receives the body of a RETR */
#define TESSARO_POP_LOCAL_HOST 5      /* string, read only */
#define TESSARO_POP_REMOTE_PORT 6     /* integer, default 110 */
#define TESSARO_POP_REMOTE_HOST 7     /* string */
#define TESSARO_POP_MAX_LINE_SIZE 8   /* integer, default 2048 */
#define TESSARO_POP_TOP_LINES 9       /* integer 0 to 65535: not 0, Retrieve sends TOP */
#define TESSARO_POP_MESSAGE_COUNT 10  /* integer, read only: STAT, once per connection */
#define TESSARO_POP_MESSAGE_NUMBER 11 /* integer 0 to 65535 */
#define TESSARO_POP_MESSAGE_SIZE 12   /* integer, read only: LIST MessageNumber */
#define TESSARO_POP_PASSWORD 13       /* string */
#define TESSARO_POP_SOCKET_HANDLE 14  /* integer, read only; -1 when none */
#define TESSARO_POP_MAILBOX_SIZE 15   /* integer, read only: STAT */
#define TESSARO_POP_USER 16           /* string */
#define TESSARO_POP_WINSOCK_FIRST 17  /* the six Winsock-information properties */

/* Actions (values of TESSARO_POP_ACTION); values above 6 do nothing. */
#define TESSARO_POP_ACTION_INTERRUPT 0
#define TESSARO_POP_ACTION_CONNECT 1
#define TESSARO_POP_ACTION_DISCONNECT 2
#define TESSARO_POP_ACTION_RETRIEVE 3
#define TESSARO_POP_ACTION_DELETE 4
#define TESSARO_POP_ACTION_RESET 5
#define TESSARO_POP_ACTION_RAW_COMMAND 6

/* Events and their parameters. */
#define TESSARO_POP_END_TRANSFER 1   /* no parameters */
#define TESSARO_POP_ERROR 2          /* ErrorCode, Description */
#define TESSARO_POP_HEADER 3         /* Field, Value (a continuation line has an empty Field) */
#define TESSARO_POP_PROTOCOL_TRACE 4 /* Direction (0 sent, 1 received, 2 note), Text */
#define TESSARO_POP_START_TRANSFER 5 /* no parameters */
#define TESSARO_POP_TRANSFER 6       /* ByteCount, Text (binary, NUL after it) */

#define TESSARO_POP_REFUSED 171            /* the server's reply line is the error text */
#define TESSARO_POP_CONNECTION_ERROR 172   /* Error event: failed or lost connection */
#define TESSARO_POP_MESSAGE_CUT_OFF 173    /* the connection closed inside a message */
#define TESSARO_POP_BUSY 174
#define TESSARO_POP_LINE_BREAK 175         /* a command value holds CR, LF or NUL */
#define TESSARO_POP_VALUE_OUT_OF_RANGE 176 /* MessageNumber or TopLines beyond 0 to 65535 */
#define TESSARO_POP_LOCAL_FILE_WRITE_FAILED 7

TESSARO_DECLARE_COMPONENT(POP)

/* --- FTP --- */

/* FTP: file transfer; every action runs to its end inside Set. */
#define TESSARO_FTP_ACTION 1          /* integer: write starts an action; reads the one running */
#define TESSARO_FTP_RENAME_TO 2       /* string (256): the new name of Rename */
#define TESSARO_FTP_COMMAND 3         /* string, write only: sends it as a raw command */
#define TESSARO_FTP_SERVER_REPLY 4    /* string, read only: the last reply line */
#define TESSARO_FTP_LOCAL_FILE 5      /* string (256): written by downloads, read by uploads */
#define TESSARO_FTP_LOCAL_HOST 6      /* string, read only */
#define TESSARO_FTP_PASSIVE 7         /* boolean: true PASV, false PORT (default) */
#define TESSARO_FTP_PASSWORD 8        /* string (64); the trace shows it masked */
#define TESSARO_FTP_REMOTE_FILE 9     /* string (256): argument of the file commands */
#define TESSARO_FTP_REMOTE_HOST 10    /* string */
#define TESSARO_FTP_REMOTE_PATH 11    /* string (256): read sends PWD, write CWD (connected) */
#define TESSARO_FTP_REMOTE_PORT 12    /* integer, default 21 */
#define TESSARO_FTP_SOCKET_HANDLE 13  /* integer, read only; -1 when none */
#define TESSARO_FTP_RESTART_OFFSET 14 /* integer: not 0, transfers send REST and resume there */
#define TESSARO_FTP_TRANSFER_TYPE 15  /* integer: 0 none, 1 ASCII (TYPE A), 2 binary (TYPE I) */
#define TESSARO_FTP_USER 16           /* string (32) */
#define TESSARO_FTP_WINSOCK_FIRST 17  /* the six Winsock-information properties */

/* Actions (values of TESSARO_FTP_ACTION); values above 17 only log on. */
#define TESSARO_FTP_ACTION_INTERRUPT 0
#define TESSARO_FTP_ACTION_ABORT 1 /* also while another action runs */
#define TESSARO_FTP_ACTION_LOGON 2
#define TESSARO_FTP_ACTION_LOGOFF 3
#define TESSARO_FTP_ACTION_DOWNLOAD 4 /* RETR into LocalFile, or into Transfer events */
#define TESSARO_FTP_ACTION_UPLOAD 5   /* STOR */
#define TESSARO_FTP_ACTION_DELETE 6
#define TESSARO_FTP_ACTION_RENAME 7
#define TESSARO_FTP_ACTION_LIST_NAMES 8     /* NLST */
#define TESSARO_FTP_ACTION_LIST_DIRECTORY 9 /* LIST */
#define TESSARO_FTP_ACTION_MAKE_DIRECTORY 10
#define TESSARO_FTP_ACTION_REMOVE_DIRECTORY 11
#define TESSARO_FTP_ACTION_APPEND 12       /* APPE */
#define TESSARO_FTP_ACTION_STORE_UNIQUE 13 /* STOU */
#define TESSARO_FTP_ACTION_SET_ASCII 14
#define TESSARO_FTP_ACTION_SET_BINARY 15
#define TESSARO_FTP_ACTION_CHANGE_DIRECTORY 16 /* CDUP for "..", else CWD RemotePath */
#define TESSARO_FTP_ACTION_RAW_COMMAND 17

/* Events and their parameters. */
#define TESSARO_FTP_DIR_ENTRY 1      /* Entry, FileName, IsDir, FileSize, FileDate */
#define TESSARO_FTP_END_TRANSFER 2   /* no parameters */
#define TESSARO_FTP_ERROR 3          /* ErrorCode, Description */
#define TESSARO_FTP_PROTOCOL_TRACE 4 /* Direction (0 sent, 1 received, 2 note), Text */
#define TESSARO_FTP_START_TRANSFER 5 /* no parameters */
#define TESSARO_FTP_TRANSFER 6       /* ByteCount, Data (binary; empty but for downloads
                                        without LocalFile) */

#define TESSARO_FTP_REFUSED 141          /* the reply line, or an unusable PASV reply */
#define TESSARO_FTP_CONNECTION_ERROR 142 /* Error event: failed or lost connection */
#define TESSARO_FTP_BUSY 143
#define TESSARO_FTP_LOCAL_FILE_READ_FAILED 144 /* reading or seeking the upload's file */
#define TESSARO_FTP_NO_LOCAL_FILE 145          /* no LocalFile, or it cannot be read */
#define TESSARO_FTP_NO_REMOTE_FILE 146
#define TESSARO_FTP_LINE_BREAK 147   /* a value for a command line holds CR, LF or NUL */
#define TESSARO_FTP_VALUE_RANGE 148  /* TransferType outside 0 to 2 */
/* The data connection's local file, as Error events and as a download's result. */
#define TESSARO_FTP_FILE_OPEN_FAILED 3
#define TESSARO_FTP_FILE_CREATE_FAILED 4
#define TESSARO_FTP_FILE_NOT_OPEN 5
#define TESSARO_FTP_FILE_WRITE_FAILED 7
#define TESSARO_FTP_FILE_SEEK_FAILED 8

TESSARO_DECLARE_COMPONENT(FTP)

/* --- HTTP --- */

/* HTTP: one request per action over a connection of its own; every action runs to its end
 * inside Set. Bodies framed by Content-Length or chunked coding are delivered without the
 * framing; values that reach the request head refuse CR, LF and NUL. */
#define TESSARO_HTTP_ACCEPT 1             /* string */
#define TESSARO_HTTP_ACTION 2             /* integer: write starts an action; reads 0 */
#define TESSARO_HTTP_ATTACHED_FILE 3      /* string: file sent after PostData (POST, PUT) */
#define TESSARO_HTTP_AUTHORIZATION 4      /* string; rebuilt when User or Password is written */
#define TESSARO_HTTP_CONTENT_TYPE 5       /* string: of the request body */
#define TESSARO_HTTP_FROM 6               /* string */
#define TESSARO_HTTP_HTTP_VERSION 7       /* string, default "HTTP/1.0" */
#define TESSARO_HTTP_IF_MODIFIED_SINCE 8  /* string */
#define TESSARO_HTTP_LOCAL_HOST 9         /* string, read only */
#define TESSARO_HTTP_LOCAL_FILE 10        /* string: receives the response body */
#define TESSARO_HTTP_OTHER_HEADERS 11     /* string: further request header lines */
#define TESSARO_HTTP_PASSWORD 12          /* string */
#define TESSARO_HTTP_POST_DATA 13         /* binary: request body of POST and PUT */
#define TESSARO_HTTP_PRAGMA 14            /* string */
#define TESSARO_HTTP_PROXY_PORT 15        /* integer, default 80 */
#define TESSARO_HTTP_PROXY_SERVER 16      /* string; not empty: every request goes there */
#define TESSARO_HTTP_REFERER 17           /* string */
#define TESSARO_HTTP_SOCKET_HANDLE 18     /* integer, read only; -1 when none */
#define TESSARO_HTTP_STATUS_LINE 19       /* string, read only */
#define TESSARO_HTTP_URL 20               /* string: writing splits it into the URL parts */
#define TESSARO_HTTP_URL_PATH 21          /* string, default "/" */
#define TESSARO_HTTP_URL_PORT 22          /* integer (16 bits), default 80 */
#define TESSARO_HTTP_URL_SCHEME 23        /* string, default "http" */
#define TESSARO_HTTP_URL_SERVER 24        /* string; also the host header */
#define TESSARO_HTTP_USER 25              /* string */
#define TESSARO_HTTP_USER_AGENT 26        /* string */
#define TESSARO_HTTP_WINSOCK_FIRST 27     /* the six Winsock-information properties */

/* Actions (values of TESSARO_HTTP_ACTION); values above 5 do nothing. */
#define TESSARO_HTTP_ACTION_INTERRUPT 0
#define TESSARO_HTTP_ACTION_GET 1
#define TESSARO_HTTP_ACTION_POST 2
#define TESSARO_HTTP_ACTION_HEAD 3
#define TESSARO_HTTP_ACTION_RESET 4
#define TESSARO_HTTP_ACTION_PUT 5

/* Events and their parameters. */
#define TESSARO_HTTP_CONNECT_DONE 1      /* StatusCode, Description */
#define TESSARO_HTTP_CONNECTION_CLOSED 2 /* StatusCode, Description */
#define TESSARO_HTTP_END_TRANSFER 3      /* Direction (0 request body sent, 1 response ended) */
#define TESSARO_HTTP_ERROR 4             /* ErrorCode, Description */
#define TESSARO_HTTP_HEADER 5            /* Field, Value (a continuation line has no Field) */
#define TESSARO_HTTP_START_TRANSFER 6    /* Direction */
#define TESSARO_HTTP_TRANSFER 7          /* Direction, ByteCount, Text (binary) */

#define TESSARO_HTTP_STATUS_NOT_OK 151   /* the status line from its code is the error text */
#define TESSARO_HTTP_NO_SERVER 152
#define TESSARO_HTTP_BAD_SCHEME 153
#define TESSARO_HTTP_BUSY 154
#define TESSARO_HTTP_LINE_BREAK 155      /* a value for the request head holds CR, LF or NUL */
#define TESSARO_HTTP_NOT_HTTP 156        /* the reply does not begin with an HTTP status line */
#define TESSARO_HTTP_CUT_OFF 157         /* the connection closed inside the header or body */
#define TESSARO_HTTP_TOO_MUCH 158        /* more than Content-Length (or the last chunk) said */
#define TESSARO_HTTP_BAD_FRAMING 159     /* a Content-Length or chunk line that is not valid */
#define TESSARO_HTTP_FILE_READ_FAILED 6
#define TESSARO_HTTP_LOCAL_FILE_WRITE_FAILED 7

TESSARO_DECLARE_COMPONENT(HTTP)

/* --- MIME --- */

/* MIME: composes and takes apart multipart messages; no network, no window (DoEvents
 * returns 0). Properties 7 to 17 take the part number (0 to PartCount - 1) as the index. */
#define TESSARO_MIME_ACTION 1                 /* integer: write starts an action; reads the one running */
#define TESSARO_MIME_BOUNDARY 2               /* string, at most 80 characters kept */
#define TESSARO_MIME_CONTENT_TYPE 3           /* string */
#define TESSARO_MIME_CONTENT_TYPE_ATTR 4      /* string: parameters after the first semicolon */
#define TESSARO_MIME_MESSAGE 5                /* binary: the body (memory actions) or its file name */
#define TESSARO_MIME_MESSAGE_HEADERS 6        /* string: the message header block */
#define TESSARO_MIME_PART_CONTENT_TYPE 7      /* string, indexed */
#define TESSARO_MIME_PART_CONTENT_TYPE_ATTR 8 /* string, indexed */
#define TESSARO_MIME_PART_DISPOSITION 9       /* string, indexed */
#define TESSARO_MIME_PART_DISPOSITION_ATTR 10 /* string, indexed */
#define TESSARO_MIME_PART_ENCODING 11         /* integer, indexed: TESSARO_MIME_ENCODING_* */
#define TESSARO_MIME_PART_FILE 12             /* string, indexed: attaches a file; after a decode,
                                               * a temporary file of the library's own naming,
                                               * removed with the part */
#define TESSARO_MIME_PART_DATA 13             /* binary, indexed */
#define TESSARO_MIME_PART_FILENAME 14         /* string, indexed */
#define TESSARO_MIME_PART_NAME 15             /* string, indexed */
#define TESSARO_MIME_PART_HEADERS 16          /* string, indexed */
#define TESSARO_MIME_PART_SIZE 17             /* integer, indexed, read only */
#define TESSARO_MIME_PART_COUNT 18            /* integer, 0 to 16384 */

/* Actions (values of TESSARO_MIME_ACTION); other values do nothing. */
#define TESSARO_MIME_ACTION_DECODE 0
#define TESSARO_MIME_ACTION_DECODE_FILE 1
#define TESSARO_MIME_ACTION_DECODE_MEMORY 2
#define TESSARO_MIME_ACTION_ENCODE_FILE 3
#define TESSARO_MIME_ACTION_ENCODE_MEMORY 4
#define TESSARO_MIME_ACTION_RESET 5

/* Transfer encodings (values of TESSARO_MIME_PART_ENCODING). */
#define TESSARO_MIME_ENCODING_7BIT 0
#define TESSARO_MIME_ENCODING_QUOTED_PRINTABLE 1
#define TESSARO_MIME_ENCODING_BASE64 2
#define TESSARO_MIME_ENCODING_8BIT 3
#define TESSARO_MIME_ENCODING_BINARY 4
#define TESSARO_MIME_ENCODING_UNKNOWN 5

/* Events and their parameters. */
#define TESSARO_MIME_PROGRESS 1 /* PercentDone */

#define TESSARO_MIME_INVALID_PART_INDEX 280
#define TESSARO_MIME_UNKNOWN_TYPE 281       /* MIME-Version is not 1.0 */
#define TESSARO_MIME_NO_BOUNDARY 282
#define TESSARO_MIME_NO_FILE 283            /* PartFile cannot be opened */
#define TESSARO_MIME_BUSY 284               /* an action is running */
#define TESSARO_MIME_NO_TEMPORARY_FILE 285
#define TESSARO_MIME_MESSAGE_UNREADABLE 286
#define TESSARO_MIME_HEADER_TOO_LONG 287    /* a header line over 64 KiB, or 16 MiB of headers */
#define TESSARO_MIME_HEADER_UNENDED 288     /* a part's header without its empty line */
#define TESSARO_MIME_UNCLOSED 289           /* no closing boundary */
#define TESSARO_MIME_CUT_BASE64 290         /* a part's base64 stops inside a group */
#define TESSARO_MIME_TOO_MANY_PARTS 291

TESSARO_DECLARE_COMPONENT(MIME)

/* --- IMAP --- */

/* IMAP: a mailbox client with tagged commands; every action runs to its end inside Set. */
#define TESSARO_IMAP_ACTION 1                    /* integer: write starts an action */
#define TESSARO_IMAP_COMMAND 2                   /* string, write only: a tagged raw command */
#define TESSARO_IMAP_SERVER_REPLY 3              /* string, read only: the last reply line */
#define TESSARO_IMAP_LOCAL_FILE 4                /* string: receives a fetched text or part */
#define TESSARO_IMAP_MAILBOX 5                   /* string, default "Inbox": name or pattern */
#define TESSARO_IMAP_MAILBOX_FLAGS 6             /* string, read only: FLAGS of SELECT/EXAMINE */
#define TESSARO_IMAP_REMOTE_PORT 7               /* integer, default 143 */
#define TESSARO_IMAP_REMOTE_HOST 8               /* string */
#define TESSARO_IMAP_MESSAGE_BCC 9               /* string array, read only: index 0, 1, ... */
#define TESSARO_IMAP_MESSAGE_CC 10               /* string array, read only */
#define TESSARO_IMAP_MESSAGE_CONTENT_ENCODING 11 /* string, read only, lower case */
#define TESSARO_IMAP_MESSAGE_CONTENT_TYPE 12     /* string, read only: "type/subtype", lower case */
#define TESSARO_IMAP_MESSAGE_COUNT 13            /* integer, read only: EXISTS of SELECT/EXAMINE */
#define TESSARO_IMAP_MESSAGE_DATE 14             /* string, read only: the envelope's date */
#define TESSARO_IMAP_MESSAGE_INTERNAL_DATE 15    /* string, read only */
#define TESSARO_IMAP_FLAGS 16                    /* string: for STORE and APPEND; set by a fetch */
#define TESSARO_IMAP_MESSAGE_FROM 17             /* string, read only: addresses joined by ", " */
#define TESSARO_IMAP_MESSAGE_HEADERS 18          /* string: the header literal of a headers fetch */
#define TESSARO_IMAP_MESSAGE_NUMBER 19           /* string, read only: number, or UID in UIDMode */
#define TESSARO_IMAP_MESSAGE_IN_REPLY_TO 20      /* string, read only */
#define TESSARO_IMAP_MESSAGE_ID 21               /* string, read only */
#define TESSARO_IMAP_MESSAGE_REPLY_TO 22         /* string, read only: addresses joined by ", " */
#define TESSARO_IMAP_MESSAGE_SENDER 23           /* string, read only: addresses joined by ", " */
#define TESSARO_IMAP_MESSAGE_SET 24              /* string: the set of COPY, FETCH and STORE */
#define TESSARO_IMAP_MESSAGE_SIZE 25             /* integer, read only */
#define TESSARO_IMAP_MESSAGE_SUBJECT 26          /* string, read only */
#define TESSARO_IMAP_MESSAGE_TEXT 27             /* string: APPEND's literal; a fetched text */
#define TESSARO_IMAP_MESSAGE_TO 28               /* string array, read only */
#define TESSARO_IMAP_NEW_MAILBOX 29              /* string: the new name of RENAME */
#define TESSARO_IMAP_PART_ID 30                  /* string: the body part of a part fetch */
#define TESSARO_IMAP_PASSWORD 31                 /* string: LOGIN's second argument */
#define TESSARO_IMAP_RECENT_COUNT 32             /* integer, read only: RECENT of SELECT/EXAMINE */
#define TESSARO_IMAP_SEARCH_CRITERIA 33          /* string: SEARCH's argument, sent as it is */
#define TESSARO_IMAP_UID_MODE 34                 /* boolean: UID SEARCH, FETCH, COPY, STORE */
#define TESSARO_IMAP_USER 35                     /* string: LOGIN's first argument */
#define TESSARO_IMAP_LOCAL_HOST 36               /* string, read only */
#define TESSARO_IMAP_SOCKET_HANDLE 37            /* integer, read only; -1 when none */
#define TESSARO_IMAP_WINSOCK_FIRST 38            /* the six Winsock-information properties */

/* Actions (values of TESSARO_IMAP_ACTION); other values fail with TESSARO_IMAP_INVALID_ACTION. */
#define TESSARO_IMAP_ACTION_INTERRUPT 0
#define TESSARO_IMAP_ACTION_NOOP 1
#define TESSARO_IMAP_ACTION_LOGIN 2
#define TESSARO_IMAP_ACTION_LOGOUT 3
#define TESSARO_IMAP_ACTION_SELECT 4
#define TESSARO_IMAP_ACTION_EXAMINE 5
#define TESSARO_IMAP_ACTION_CREATE 6
#define TESSARO_IMAP_ACTION_DELETE_MAILBOX 7
#define TESSARO_IMAP_ACTION_RENAME 8
#define TESSARO_IMAP_ACTION_SEARCH 9
#define TESSARO_IMAP_ACTION_APPEND 10
#define TESSARO_IMAP_ACTION_COPY 11
#define TESSARO_IMAP_ACTION_CHECK 12
#define TESSARO_IMAP_ACTION_EXPUNGE 13
#define TESSARO_IMAP_ACTION_CLOSE_MAILBOX 14
#define TESSARO_IMAP_ACTION_LIST 15
#define TESSARO_IMAP_ACTION_LIST_SUBSCRIBED 16
#define TESSARO_IMAP_ACTION_SUBSCRIBE 17
#define TESSARO_IMAP_ACTION_UNSUBSCRIBE 18
#define TESSARO_IMAP_ACTION_FETCH_SUMMARY 19
#define TESSARO_IMAP_ACTION_FETCH_HEADERS 20
#define TESSARO_IMAP_ACTION_FETCH_TEXT 21
#define TESSARO_IMAP_ACTION_FETCH_PART 22
#define TESSARO_IMAP_ACTION_SET_FLAGS 23
#define TESSARO_IMAP_ACTION_ADD_FLAGS 24
#define TESSARO_IMAP_ACTION_REMOVE_FLAGS 25
#define TESSARO_IMAP_ACTION_RAW_COMMAND 26
#define TESSARO_IMAP_ACTION_SEARCH_FETCH 27 /* read only: a SEARCH fetching its results */

/* Events and their parameters. */
#define TESSARO_IMAP_ERROR 1          /* ErrorCode, Description */
#define TESSARO_IMAP_PROTOCOL_TRACE 2 /* Direction (0 sent, 1 received, 2 note), Text */
#define TESSARO_IMAP_MAILBOX_LIST 3   /* Mailbox, Separator, Flags */
#define TESSARO_IMAP_MESSAGE_INFO 4   /* MessageNumber, Subject, MessageDate, From, Size */
#define TESSARO_IMAP_MESSAGE_PART 5   /* PartId, Size, ContentType, FileName, ContentEncoding,
                                         Parameters, MultipartMode */
#define TESSARO_IMAP_END_TRANSFER 6   /* no parameters */
#define TESSARO_IMAP_START_TRANSFER 7 /* no parameters */
#define TESSARO_IMAP_TRANSFER 8       /* ByteCount (the line's length), Text */

#define TESSARO_IMAP_REFUSED 311           /* the tagged reply line is the error text */
#define TESSARO_IMAP_BUSY 312              /* also: UIDMode written during an action */
#define TESSARO_IMAP_INVALID_ACTION 313
#define TESSARO_IMAP_NOT_SELECTED 314
#define TESSARO_IMAP_MISSING_ARGUMENT 315  /* MessageSet or PartId empty */
#define TESSARO_IMAP_LINE_BREAK 316        /* a command value holds CR, LF or NUL */
#define TESSARO_IMAP_BAD_LITERAL 317       /* a literal size from the server that is no size */
#define TESSARO_IMAP_LITERAL_TOO_LARGE 318 /* a literal too large to hold in memory */
#define TESSARO_IMAP_LITERAL_CUT_OFF 319   /* the connection closed inside a literal */
#define TESSARO_IMAP_LOCAL_FILE_WRITE_FAILED 7

TESSARO_DECLARE_COMPONENT(IMAP)

/* --- NNTP --- */

/* NNTP: a news client; every action runs to its end inside Set. */
#define TESSARO_NNTP_ACTION 1             /* integer: write starts an action */
#define TESSARO_NNTP_ARTICLE_COUNT 2      /* integer, read only: from the last GROUP reply */
#define TESSARO_NNTP_ARTICLE_TEXT 3       /* string: body to post, stored dot-stuffed */
#define TESSARO_NNTP_ATTACHED_FILE 4      /* string: file posted after ArticleText */
#define TESSARO_NNTP_NEW_GROUPS_SINCE 5   /* string, default "000101 000000": NEWGROUPS' argument */
#define TESSARO_NNTP_COMMAND 6            /* string, write only: sends it as a raw command */
#define TESSARO_NNTP_ARTICLE_ID 7         /* string: number or message id for ARTICLE, HEAD, BODY */
#define TESSARO_NNTP_CURRENT_GROUP 8      /* string: writing a name selects the group */
#define TESSARO_NNTP_FIRST_ARTICLE 9      /* integer, read only: from the last GROUP reply */
#define TESSARO_NNTP_FROM 10              /* string; folded */
#define TESSARO_NNTP_LAST_ARTICLE 11      /* integer, read only: from the last GROUP reply */
#define TESSARO_NNTP_SERVER_REPLY 12      /* string, read only: the last reply line */
#define TESSARO_NNTP_LOCAL_HOST 13        /* string, read only */
#define TESSARO_NNTP_MAX_HEADER_LENGTH 14 /* integer (16 bits), default 80; 0: no folding */
#define TESSARO_NNTP_NEWSGROUPS 15        /* string; folded */
#define TESSARO_NNTP_REMOTE_PORT 16       /* integer, default 119 */
#define TESSARO_NNTP_REMOTE_HOST 17       /* string */
#define TESSARO_NNTP_ORGANIZATION 18      /* string; folded */
#define TESSARO_NNTP_OTHER_HEADERS 19     /* string: further header lines */
#define TESSARO_NNTP_OVERVIEW_RANGE 20    /* string, default "-": XOVER's argument */
#define TESSARO_NNTP_PASSWORD 21          /* string: AUTHINFO PASS when not empty */
#define TESSARO_NNTP_REFERENCES 22        /* string; folded */
#define TESSARO_NNTP_REPLY_TO 23          /* string; folded */
#define TESSARO_NNTP_SOCKET_HANDLE 24     /* integer, read only; -1 when none */
#define TESSARO_NNTP_SUBJECT 25           /* string; folded */
#define TESSARO_NNTP_USER 26              /* string: AUTHINFO USER when not empty */
#define TESSARO_NNTP_WINSOCK_FIRST 27     /* the six Winsock-information properties */

/* Actions (values of TESSARO_NNTP_ACTION); 12 and values above 13 only connect. */
#define TESSARO_NNTP_ACTION_INTERRUPT 0
#define TESSARO_NNTP_ACTION_CONNECT 1
#define TESSARO_NNTP_ACTION_DISCONNECT 2
#define TESSARO_NNTP_ACTION_LIST_GROUPS 3
#define TESSARO_NNTP_ACTION_NEW_GROUPS 4
#define TESSARO_NNTP_ACTION_OVERVIEW 5
#define TESSARO_NNTP_ACTION_ARTICLE 6
#define TESSARO_NNTP_ACTION_HEAD 7
#define TESSARO_NNTP_ACTION_BODY 8
#define TESSARO_NNTP_ACTION_POST 9
#define TESSARO_NNTP_ACTION_RESET 10 /* clears the posting properties */
#define TESSARO_NNTP_ACTION_RAW_COMMAND 11
#define TESSARO_NNTP_ACTION_SELECT_GROUP 13

/* Events and their parameters. */
#define TESSARO_NNTP_END_TRANSFER 1   /* no parameters */
#define TESSARO_NNTP_ERROR 2          /* ErrorCode, Description */
#define TESSARO_NNTP_GROUP_LIST 3     /* Group, FirstArticle, LastArticle, CanPost */
#define TESSARO_NNTP_GROUP_OVERVIEW 4 /* ArticleNumber, Subject, From, Date, MessageId,
                                         References, ArticleSize, ArticleLines, ExtraFields */
#define TESSARO_NNTP_HEADER 5         /* Field, Value (a continuation line has an empty Field) */
#define TESSARO_NNTP_PROTOCOL_TRACE 6 /* Direction (0 sent, 1 received, 2 note), Text */
#define TESSARO_NNTP_START_TRANSFER 7 /* no parameters */
#define TESSARO_NNTP_TRANSFER 8       /* ByteCount, Text (binary; empty while posting) */

#define TESSARO_NNTP_REFUSED 181          /* the server's reply line is the error text */
#define TESSARO_NNTP_CONNECTION_ERROR 182 /* Error event: failed or lost connection */
#define TESSARO_NNTP_NO_SENDER 184
#define TESSARO_NNTP_NO_SUBJECT 185
#define TESSARO_NNTP_NO_NEWSGROUP 186
#define TESSARO_NNTP_BUSY 187
#define TESSARO_NNTP_CUT_OFF 188          /* the connection closed inside a list or an article */
#define TESSARO_NNTP_LINE_BREAK 189       /* a command value holds CR, LF or NUL */
#define TESSARO_NNTP_BODY_FILE_READ_FAILED 6

TESSARO_DECLARE_COMPONENT(NNTP)

/* --- SNPP --- */

/* SNPP: sends pages through a paging server; every action runs to its end inside Set. */
#define TESSARO_SNPP_ACTION 1         /* integer: write starts an action; reads the one running */
#define TESSARO_SNPP_CALLER_ID 2      /* string: sent with CALL when not empty */
#define TESSARO_SNPP_COMMAND 3        /* string, write only: sends it as a raw command */
#define TESSARO_SNPP_RESERVED 4       /* string, read only: always empty */
#define TESSARO_SNPP_MESSAGE 5        /* string: the page; with CR or LF it goes with DATA */
#define TESSARO_SNPP_PAGER_ID 6       /* string: PAGE's argument */
#define TESSARO_SNPP_REMOTE_HOST 7    /* string */
#define TESSARO_SNPP_REMOTE_PORT 8    /* integer, default 444 */
#define TESSARO_SNPP_LOCAL_HOST 9     /* string, read only */
#define TESSARO_SNPP_SOCKET_HANDLE 10 /* integer, read only; -1 when none */
#define TESSARO_SNPP_WINSOCK_FIRST 11 /* the six Winsock-information properties */

/* Actions (values of TESSARO_SNPP_ACTION); other values fail with TESSARO_SNPP_REFUSED. */
#define TESSARO_SNPP_ACTION_INTERRUPT 0
#define TESSARO_SNPP_ACTION_CONNECT 1
#define TESSARO_SNPP_ACTION_DISCONNECT 2
#define TESSARO_SNPP_ACTION_SEND_PAGE 3
#define TESSARO_SNPP_ACTION_RESET 4 /* clears CallerId, Message and PagerID */
#define TESSARO_SNPP_ACTION_RAW_COMMAND 5

/* Events and their parameters. */
#define TESSARO_SNPP_ERROR 1          /* ErrorCode, Description */
#define TESSARO_SNPP_PROTOCOL_TRACE 2 /* Direction (0 sent, 1 received, 2 note), Text */

#define TESSARO_SNPP_REFUSED 321          /* the reply line, or "Invalid action value" */
#define TESSARO_SNPP_CONNECTION_ERROR 322 /* Error event: failed or lost connection */
#define TESSARO_SNPP_BUSY 323
#define TESSARO_SNPP_NO_PAGER_ID 324
#define TESSARO_SNPP_LINE_BREAK 325       /* a command value holds CR, LF or NUL */

TESSARO_DECLARE_COMPONENT(SNPP)

/* --- Telnet --- */

/* Telnet: the terminal client's transport. Received bytes arrive split into plain data,
 * commands, option requests and subnegotiations, each as its own event; the component never
 * answers a request by itself. Only IAC SE ends a subnegotiation; an IAC followed by another
 * command inside one ends it as it stands. One longer than 1023 bytes keeps its first 1022
 * bytes and its final IAC, and raises Error 191 once. */
#define TESSARO_TELNET_RECEIVE_ENABLED 1  /* boolean; true resumes and delivers waiting data */
#define TESSARO_TELNET_LAST_SEND_COUNT 2  /* integer, read only: bytes taken by the last send */
#define TESSARO_TELNET_COMMAND_CODE 3     /* integer, write only: sends IAC and the low 8 bits */
#define TESSARO_TELNET_IS_CONNECTED 4     /* boolean; true connects, false closes */
#define TESSARO_TELNET_SEND_DATA 5        /* binary, write only: sent as given (double a 255 byte) */
#define TESSARO_TELNET_DONT_OPTION 6      /* integer, write only: sends IAC DONT option */
#define TESSARO_TELNET_DO_OPTION 7        /* integer, write only: sends IAC DO option */
#define TESSARO_TELNET_SUB_OPTION 8       /* binary, write only: sends IAC SB, at most 1020 bytes
                                           * as given, IAC SE */
#define TESSARO_TELNET_KEEP_ALIVE 9       /* boolean */
#define TESSARO_TELNET_LINGER 10          /* boolean; false: a close resets the connection */
#define TESSARO_TELNET_LOCAL_HOST 11      /* string, read only */
#define TESSARO_TELNET_LOCAL_PORT 12      /* integer */
#define TESSARO_TELNET_REMOTE_HOST 13     /* string: a dotted address or a name, resolved at once */
#define TESSARO_TELNET_REMOTE_PORT 14     /* integer, default 23 */
#define TESSARO_TELNET_SOCKET_HANDLE 15   /* integer, read only; -1 when none */
#define TESSARO_TELNET_URGENT_DATA 16     /* binary, write only: sent as out-of-band data */
#define TESSARO_TELNET_WILL_OPTION 17     /* integer, write only: sends IAC WILL option */
#define TESSARO_TELNET_WINSOCK_FIRST 18   /* the six Winsock-information properties */
#define TESSARO_TELNET_WONT_OPTION 24     /* integer, write only: sends IAC WONT option */

/* Events and their parameters. An event's answer is not looked at. */
#define TESSARO_TELNET_COMMAND 1           /* CommandCode: IAC and a byte that is no verb */
#define TESSARO_TELNET_CONNECT_DONE 2      /* StatusCode, Description */
#define TESSARO_TELNET_DATA_IN 3           /* Text (binary, NUL after it): plain data, IAC IAC
                                            * reduced to one 255 byte */
#define TESSARO_TELNET_CONNECTION_CLOSED 4 /* StatusCode, Description */
#define TESSARO_TELNET_DO 5                /* OptionCode */
#define TESSARO_TELNET_DONT 6              /* OptionCode */
#define TESSARO_TELNET_ERROR 7             /* ErrorCode, Description */
#define TESSARO_TELNET_SEND_READY 8        /* no parameters */
#define TESSARO_TELNET_SUB_OPTION_EVENT 9  /* SubOption (binary, NUL after it): IAC SB, the
                                            * option, its parameters as received, and the IAC
                                            * before SE */
#define TESSARO_TELNET_WILL 10             /* OptionCode */
#define TESSARO_TELNET_WONT 11             /* OptionCode */

/* Codes of the component (Winsock errors come from 10000). */
#define TESSARO_TELNET_SUB_OPTION_TOO_LONG 191 /* Error event: a subnegotiation was truncated */

TESSARO_DECLARE_COMPONENT(Telnet)

/* --- Rexec --- */

/* Rexec: runs a command on a remote host under a user name and a password. The error output
 * comes on a second connection that the server opens to a port of 515 to 999 (accepted only
 * from the server's address); the main connection comes from a local port of 525 to 999.
 * Binding those needs privileges on most systems other than Windows. Writing Command returns
 * once the command is sent; the output follows as events until ConnectionClosed. No event
 * shows the password. */
#define TESSARO_REXEC_LAST_SEND_COUNT 1         /* integer, read only */
#define TESSARO_REXEC_COMMAND 2                 /* string: a text runs it; "" aborts the running one */
#define TESSARO_REXEC_LINE_TERMINATOR 3         /* binary, default a line feed; empty: data as it comes */
#define TESSARO_REXEC_STDERR_LINE_TERMINATOR 4  /* binary, default a line feed */
#define TESSARO_REXEC_ERROR_MESSAGE 5           /* string, read only: the refusal after a non-zero
                                                 * status byte, up to its line end */
#define TESSARO_REXEC_LOCAL_HOST 6              /* string, read only */
#define TESSARO_REXEC_REMOTE_HOST 7             /* string */
#define TESSARO_REXEC_REMOTE_PASSWORD 8         /* string */
#define TESSARO_REXEC_REMOTE_PORT 9             /* integer, default 512 */
#define TESSARO_REXEC_REMOTE_USER 10            /* string */
#define TESSARO_REXEC_SOCKET_HANDLE 11          /* integer, read only; -1 when none */
#define TESSARO_REXEC_SEND_DATA 12              /* binary, write only: to the command's standard input */
#define TESSARO_REXEC_WINSOCK_FIRST 13          /* the six Winsock-information properties */

/* Events and their parameters. */
#define TESSARO_REXEC_CONNECT_DONE 1      /* StatusCode, Description: the main connection */
#define TESSARO_REXEC_CONNECTION_CLOSED 2 /* StatusCode, Description: the command has ended
                                       * (both connections are closed) */
#define TESSARO_REXEC_ERROR 3             /* ErrorCode, Description */
#define TESSARO_REXEC_STDERR 4            /* Text (binary, NUL after it), LineComplete */
#define TESSARO_REXEC_STDOUT 5            /* Text (binary, NUL after it), LineComplete; the
                                       * status byte taken off */

/* Codes of the component (Winsock errors come from 10000). */
#define TESSARO_REXEC_BUSY 104             /* "Busy executing current command." */
#define TESSARO_REXEC_PRIVILEGED_PORT 192  /* binding a local port below 1024 was refused */
#define TESSARO_REXEC_NUL_IN_VALUE 193     /* a login value or the command holds a NUL */
#define TESSARO_REXEC_STRANGER_REFUSED 194 /* Error event: an error-output connection not
                                        * from the server was reset */
#define TESSARO_REXEC_NO_STATUS 195        /* Error event: the server closed before its status
                                        * byte; the command did not run */

TESSARO_DECLARE_COMPONENT(Rexec)

/* --- Rshell --- */

/* Rshell: runs a command on a remote host as a remote user that trusts the local user. The
 * ports, channels and events are Rexec's; the server believes the local user only from a
 * privileged port. */
#define TESSARO_RSHELL_LAST_SEND_COUNT 1        /* integer, read only */
#define TESSARO_RSHELL_COMMAND 2                /* string: a text runs it; "" aborts the running one */
#define TESSARO_RSHELL_LINE_TERMINATOR 3        /* binary, default a line feed; empty: data as it comes */
#define TESSARO_RSHELL_STDERR_LINE_TERMINATOR 4 /* binary, default a line feed */
#define TESSARO_RSHELL_ERROR_MESSAGE 5          /* string, read only: the refusal after a non-zero
                                                 * status byte, up to its line end */
#define TESSARO_RSHELL_LOCAL_HOST 6             /* string, read only */
#define TESSARO_RSHELL_LOCAL_USER 7             /* string: the user name on this host */
#define TESSARO_RSHELL_REMOTE_HOST 8            /* string */
#define TESSARO_RSHELL_REMOTE_PORT 9            /* integer, default 514 */
#define TESSARO_RSHELL_REMOTE_USER 10           /* string: the user name on the remote host */
#define TESSARO_RSHELL_SOCKET_HANDLE 11         /* integer, read only; -1 when none */
#define TESSARO_RSHELL_SEND_DATA 12             /* binary, write only: to the command's standard input */
#define TESSARO_RSHELL_WINSOCK_FIRST 13         /* the six Winsock-information properties */

/* Events and their parameters. */
#define TESSARO_RSHELL_CONNECT_DONE 1      /* StatusCode, Description: the main connection */
#define TESSARO_RSHELL_CONNECTION_CLOSED 2 /* StatusCode, Description: the command has ended
                                       * (both connections are closed) */
#define TESSARO_RSHELL_ERROR 3             /* ErrorCode, Description */
#define TESSARO_RSHELL_STDERR 4            /* Text (binary, NUL after it), LineComplete */
#define TESSARO_RSHELL_STDOUT 5            /* Text (binary, NUL after it), LineComplete; the
                                       * status byte taken off */

/* Codes of the component (Winsock errors come from 10000). */
#define TESSARO_RSHELL_BUSY 104             /* "Busy executing current command." */
#define TESSARO_RSHELL_PRIVILEGED_PORT 192  /* binding a local port below 1024 was refused */
#define TESSARO_RSHELL_NUL_IN_VALUE 193     /* a login value or the command holds a NUL */
#define TESSARO_RSHELL_STRANGER_REFUSED 194 /* Error event: an error-output connection not
                                        * from the server was reset */
#define TESSARO_RSHELL_NO_STATUS 195        /* Error event: the server closed before its status
                                        * byte; the command did not run */

TESSARO_DECLARE_COMPONENT(Rshell)

/* --- RUZUdiz --- */

/* RUZUdiz: one UDP socket. An empty datagram that arrives is delivered as DataIn with no
 * bytes (UDP has no end of stream). */
#define TESSARO_RUZUDIZ_RECEIVE_ENABLED 1      /* boolean; true delivers datagrams that waited */
#define TESSARO_RUZUDIZ_ACTIVE 2               /* boolean; true opens the socket, false closes it */
#define TESSARO_RUZUDIZ_SEND_DATA 3            /* binary, write only: one datagram */
#define TESSARO_RUZUDIZ_DONT_ROUTE 4           /* boolean */
#define TESSARO_RUZUDIZ_RECEIVE_BUFFER_SIZE 5  /* integer */
#define TESSARO_RUZUDIZ_LOCAL_HOST 6           /* string: the address to bind to */
#define TESSARO_RUZUDIZ_LOCAL_PORT 7           /* integer; while active the port bound */
#define TESSARO_RUZUDIZ_MAX_PACKET_SIZE 8      /* integer, 0 to 65535: the largest datagram received */
#define TESSARO_RUZUDIZ_SEND_BUFFER_SIZE 9     /* integer */
#define TESSARO_RUZUDIZ_REMOTE_HOST 10         /* string; "255.255.255.255" is the broadcast address */
#define TESSARO_RUZUDIZ_REMOTE_PORT 11         /* integer */
#define TESSARO_RUZUDIZ_REUSE_ADDRESS 12       /* boolean */
#define TESSARO_RUZUDIZ_SOCKET_HANDLE 13       /* integer, read only; -1 when not active */
#define TESSARO_RUZUDIZ_USE_CONNECTION 14      /* boolean: connected to RemoteHost:RemotePort */
#define TESSARO_RUZUDIZ_WINSOCK_FIRST 15       /* the six Winsock-information properties */

/* Events and their parameters. */
#define TESSARO_RUZUDIZ_DATA_IN 1     /* Data (binary, NUL after it), SourceAddress, SourcePort */
#define TESSARO_RUZUDIZ_ERROR 2       /* ErrorCode, Description */
#define TESSARO_RUZUDIZ_SEND_READY 3  /* no parameters */

#define TESSARO_RUZUDIZ_ALREADY_ACTIVE 104
#define TESSARO_RUZUDIZ_LOCAL_PORT_BUSY 106
#define TESSARO_RUZUDIZ_LOCAL_HOST_BUSY 107
#define TESSARO_RUZUDIZ_NOT_ACTIVE 109
#define TESSARO_RUZUDIZ_MAX_PACKET_SIZE_BUSY 112
#define TESSARO_RUZUDIZ_REMOTE_HOST_BUSY 114
#define TESSARO_RUZUDIZ_REMOTE_PORT_BUSY 115
#define TESSARO_RUZUDIZ_REMOTE_PORT_ZERO 116
#define TESSARO_RUZUDIZ_USE_CONNECTION_BUSY 117

TESSARO_DECLARE_COMPONENT(RUZUdiz)

/* --- ZIduz --- */

/* ZIduz: IP multicast over one UDP socket (no connected mode). An empty datagram arrives as
 * DataIn with no bytes, as with RUZUdiz. */
#define TESSARO_ZIDUZ_RECEIVE_ENABLED 1      /* boolean */
#define TESSARO_ZIDUZ_ACTIVE 2               /* boolean; true opens (and joins MulticastGroup) */
#define TESSARO_ZIDUZ_SEND_DATA 3            /* binary, write only: one datagram to RemoteHost */
#define TESSARO_ZIDUZ_RECEIVE_BUFFER_SIZE 4  /* integer */
#define TESSARO_ZIDUZ_LOCAL_HOST 5           /* string: the address to bind to */
#define TESSARO_ZIDUZ_LOCAL_PORT 6           /* integer */
#define TESSARO_ZIDUZ_LOOPBACK 7             /* boolean, default true: own datagrams come back */
#define TESSARO_ZIDUZ_MAX_PACKET_SIZE 8      /* integer, 0 to 65535 */
#define TESSARO_ZIDUZ_MULTICAST_GROUP 9      /* string: a group joined at every activation;
                                              * "+group" joins and "-group" leaves at once
                                              * (active only) without being remembered */
#define TESSARO_ZIDUZ_SEND_BUFFER_SIZE 10    /* integer */
#define TESSARO_ZIDUZ_RECEIVE_INTERFACE 11   /* string: dotted interface of memberships */
#define TESSARO_ZIDUZ_REMOTE_HOST 12         /* string, writable while active */
#define TESSARO_ZIDUZ_REMOTE_PORT 13         /* integer, writable while active */
#define TESSARO_ZIDUZ_SEND_INTERFACE 14      /* string: dotted interface of sent multicast */
#define TESSARO_ZIDUZ_REUSE_ADDRESS 15       /* boolean, default true */
#define TESSARO_ZIDUZ_SOCKET_HANDLE 16       /* integer, read only; -1 when not active */
#define TESSARO_ZIDUZ_TIME_TO_LIVE 17        /* integer, 16 bits, default 7 */
#define TESSARO_ZIDUZ_WINSOCK_FIRST 18       /* the six Winsock-information properties */

/* Events and their parameters. */
#define TESSARO_ZIDUZ_DATA_IN 1     /* Data (binary, NUL after it), SourceAddress, SourcePort */
#define TESSARO_ZIDUZ_ERROR 2       /* ErrorCode, Description */
#define TESSARO_ZIDUZ_SEND_READY 3  /* no parameters */

#define TESSARO_ZIDUZ_ALREADY_ACTIVE 104
#define TESSARO_ZIDUZ_LOCAL_PORT_BUSY 106
#define TESSARO_ZIDUZ_LOCAL_HOST_BUSY 107
#define TESSARO_ZIDUZ_NOT_ACTIVE 109       /* sending, or joining or leaving, while inactive */
#define TESSARO_ZIDUZ_MAX_PACKET_SIZE_BUSY 112

TESSARO_DECLARE_COMPONENT(ZIduz)

/* --- DOVEZovi --- */

/* DOVEZovi: ICMP messages over a raw IPv4 socket. The system may require a privilege to open
 * one: without it Active fails with 10013 and a text that says so. */
#define TESSARO_DOVEZOVI_RECEIVE_ENABLED 1      /* boolean */
#define TESSARO_DOVEZOVI_ACTIVE 2               /* boolean; true opens the raw socket */
#define TESSARO_DOVEZOVI_SEND_DATA 3            /* binary, write only: the body after the first
                                                 * four bytes; type, code and checksum added */
#define TESSARO_DOVEZOVI_DONT_ROUTE 4           /* boolean */
#define TESSARO_DOVEZOVI_RECEIVE_BUFFER_SIZE 5  /* integer */
#define TESSARO_DOVEZOVI_LOCAL_HOST 6           /* string (the socket is not bound to it) */
#define TESSARO_DOVEZOVI_MAX_PACKET_SIZE 7      /* integer, 0 to 65535: the longest body */
#define TESSARO_DOVEZOVI_ICMP_CODE 8            /* integer, 0 to 255 */
#define TESSARO_DOVEZOVI_ICMP_TYPE 9            /* integer, 0 to 255 (8: echo request) */
#define TESSARO_DOVEZOVI_SEND_BUFFER_SIZE 10    /* integer */
#define TESSARO_DOVEZOVI_REMOTE_HOST 11         /* string */
#define TESSARO_DOVEZOVI_SOCKET_HANDLE 12       /* integer, read only; -1 when not active */
#define TESSARO_DOVEZOVI_TIME_TO_LIVE 13        /* integer, 16 bits; 0: the system's default */
#define TESSARO_DOVEZOVI_USE_CONNECTION 14      /* boolean */
#define TESSARO_DOVEZOVI_WINSOCK_FIRST 15       /* the six Winsock-information properties */

/* Events and their parameters. */
#define TESSARO_DOVEZOVI_DATA_IN 1     /* IcmpType, IcmpCode, Data (binary, NUL after it),
                                        * ChecksumOk, SourceAddress */
#define TESSARO_DOVEZOVI_ERROR 2       /* ErrorCode, Description */
#define TESSARO_DOVEZOVI_SEND_READY 3  /* no parameters */

#define TESSARO_DOVEZOVI_ALREADY_ACTIVE 104
#define TESSARO_DOVEZOVI_LOCAL_HOST_BUSY 107
#define TESSARO_DOVEZOVI_NOT_ACTIVE 109
#define TESSARO_DOVEZOVI_MAX_PACKET_SIZE_BUSY 112
#define TESSARO_DOVEZOVI_REMOTE_HOST_BUSY 114
#define TESSARO_DOVEZOVI_USE_CONNECTION_BUSY 117
#define TESSARO_DOVEZOVI_MESSAGE_TOO_LONG 118
#define TESSARO_DOVEZOVI_MESSAGE_TOO_SHORT 119  /* Error event: a datagram cut short */

TESSARO_DECLARE_COMPONENT(DOVEZovi)

/* --- LDAP --- */

/* LDAP: a version 2 directory client. Every action sends one request and returns; results
 * arrive as events with their MessageId while the host pumps messages. */
#define TESSARO_LDAP_ABANDON_MESSAGE_ID 1     /* integer: the request the abandon action names */
#define TESSARO_LDAP_RECEIVE_ENABLED 2        /* boolean */
#define TESSARO_LDAP_ACTION 3                 /* integer: write sends a request; reads the one running */
#define TESSARO_LDAP_ATTR_COUNT 4             /* integer 0 to 64: rows of the attribute table */
#define TESSARO_LDAP_ATTR_MOD_OP 5            /* integer, index 0 to AttrCount - 1: 0 add, 1 delete, 2 replace */
#define TESSARO_LDAP_ATTR_TYPE 6              /* string, indexed; empty continues the row above */
#define TESSARO_LDAP_ATTR_VALUE 7             /* string, indexed */
#define TESSARO_LDAP_DN 8                     /* string: bind name, search base or entry */
#define TESSARO_LDAP_DELETE_OLD_RDN 9         /* boolean */
#define TESSARO_LDAP_MESSAGE_ID 10            /* integer: identifier of the next request, default 1 */
#define TESSARO_LDAP_NEW_RDN 11               /* string */
#define TESSARO_LDAP_PASSWORD 12              /* string: simple bind password (never reported) */
#define TESSARO_LDAP_RESULT_CODE 13           /* integer, read only */
#define TESSARO_LDAP_RESULT_DESCRIPTION 14    /* string, read only */
#define TESSARO_LDAP_RESULT_DN 15             /* string, read only: matched DN or the entry's name */
#define TESSARO_LDAP_SEARCH_DEREF_ALIASES 16  /* integer 0 to 3 */
#define TESSARO_LDAP_SEARCH_FILTER 17         /* string: a filter in the text form of RFC 1558 */
#define TESSARO_LDAP_SEARCH_RETURN_VALUES 18  /* boolean, default true; false: types only */
#define TESSARO_LDAP_SEARCH_SCOPE 19          /* integer: 0 base, 1 one level, 2 subtree (default) */
#define TESSARO_LDAP_SEARCH_SIZE_LIMIT 20     /* integer, 0 for none */
#define TESSARO_LDAP_SEARCH_TIME_LIMIT 21     /* integer seconds, 0 for none */
#define TESSARO_LDAP_REMOTE_HOST 22           /* string */
#define TESSARO_LDAP_REMOTE_PORT 23           /* integer, default 389 */
#define TESSARO_LDAP_LOCAL_HOST 24            /* string, read only */
#define TESSARO_LDAP_SOCKET_HANDLE 25         /* integer, read only; -1 when none */
#define TESSARO_LDAP_WINSOCK_FIRST 26         /* the six Winsock-information properties */

/* Actions (values of TESSARO_LDAP_ACTION). Actions 3 to 9 bind first when not connected. */
#define TESSARO_LDAP_ACTION_INTERRUPT 0       /* ends a wait and closes the connection */
#define TESSARO_LDAP_ACTION_BIND 1            /* connects first when needed */
#define TESSARO_LDAP_ACTION_UNBIND 2          /* then closes the connection */
#define TESSARO_LDAP_ACTION_SEARCH 3
#define TESSARO_LDAP_ACTION_MODIFY 4
#define TESSARO_LDAP_ACTION_MODIFY_RDN 5
#define TESSARO_LDAP_ACTION_ADD 6
#define TESSARO_LDAP_ACTION_DELETE 7
#define TESSARO_LDAP_ACTION_COMPARE 8         /* row 0's type and value */
#define TESSARO_LDAP_ACTION_ABANDON 9

/* Events and their parameters. */
#define TESSARO_LDAP_ERROR 1                  /* ErrorCode, Description */
#define TESSARO_LDAP_RESULT 2                 /* MessageId, MatchedDN, ResultCode, Description */
#define TESSARO_LDAP_SEARCH_COMPLETE 3        /* MessageId, MatchedDN, ResultCode, Description */
#define TESSARO_LDAP_SEARCH_RESULT 4          /* MessageId, DN; the attribute table holds the entry */

#define TESSARO_LDAP_INVALID_INDEX 331
#define TESSARO_LDAP_TOO_MANY_ATTRIBUTES 332
#define TESSARO_LDAP_INVALID_ACTION 333
#define TESSARO_LDAP_BUSY 334
#define TESSARO_LDAP_INVALID_FILTER 335       /* unbalanced, empty, nested deeper than 100, ... */
#define TESSARO_LDAP_UNKNOWN_RESPONSE 336     /* Error event: a protocolOp no request expects */

/* BER codes, shared by LDAP and SNMP. */
#define TESSARO_BER_CANNOT_ENCODE 445         /* a value or a request too large to encode */
#define TESSARO_BER_MALFORMED 446             /* a received element that does not decode */
#define TESSARO_BER_NO_ELEMENT 447            /* a received element lacks a part */

TESSARO_DECLARE_COMPONENT(LDAP)

/* --- SNMP --- */

/* SNMP: version 1 manager and agent over UDP. Every action sends one message and returns; each
 * message that arrives is reported with its RequestId, and the host pairs them. The object
 * table (ObjCount slots, indexed from 1) holds the bindings to send and, inside an event, the
 * ones received. */
#define TESSARO_SNMP_ACTION 1               /* integer: write sends; reads the action running */
#define TESSARO_SNMP_ACTIVE 2               /* boolean: the socket is open; actions open it */
#define TESSARO_SNMP_COMMUNITY 3            /* string, default "public" */
#define TESSARO_SNMP_ERROR_INDEX 4          /* integer: sent in the next PDU */
#define TESSARO_SNMP_ERROR_STATUS 5         /* integer: sent in the next PDU */
#define TESSARO_SNMP_RECEIVE_BUFFER_SIZE 6  /* integer, default 2048 */
#define TESSARO_SNMP_LOCAL_PORT 7           /* integer: 161 for an agent, 162 for traps, 0 any */
#define TESSARO_SNMP_OBJ_COUNT 8            /* integer 0 to 64 */
#define TESSARO_SNMP_OBJ_ID 9               /* string, index 1 to ObjCount: dotted identifier */
#define TESSARO_SNMP_OBJ_TYPE 10            /* integer (16 bits), indexed: the value's tag */
#define TESSARO_SNMP_OBJ_VALUE 11           /* binary, indexed: the value as text or bytes */
#define TESSARO_SNMP_SEND_BUFFER_SIZE 12    /* integer, default 2048 */
#define TESSARO_SNMP_REMOTE_HOST 13         /* string: destination */
#define TESSARO_SNMP_REMOTE_PORT 14         /* integer; 0: 161, or 162 for a trap */
#define TESSARO_SNMP_REQUEST_ID 15          /* integer: of the next request or response */
#define TESSARO_SNMP_REUSE_ADDRESS 16       /* boolean */
#define TESSARO_SNMP_AGENT_ADDRESS 17       /* string: a dotted quad, or empty for 0.0.0.0 */
#define TESSARO_SNMP_ENTERPRISE 18          /* string: dotted identifier of a trap to send */
#define TESSARO_SNMP_GENERIC_TRAP 19        /* integer */
#define TESSARO_SNMP_SPECIFIC_TRAP 20       /* integer */
#define TESSARO_SNMP_TIME_STAMP 21          /* integer: hundredths of a second */
#define TESSARO_SNMP_LOCAL_HOST 22          /* string, read only */
#define TESSARO_SNMP_SOCKET_HANDLE 23       /* integer, read only; -1 when not active */
#define TESSARO_SNMP_WINSOCK_FIRST 24       /* the six Winsock-information properties */

/* Actions (values of TESSARO_SNMP_ACTION). */
#define TESSARO_SNMP_ACTION_RESET 0         /* empties the table and the PDU fields; sends nothing */
#define TESSARO_SNMP_ACTION_GET 1           /* every ObjType becomes 5 (NULL) first */
#define TESSARO_SNMP_ACTION_GET_NEXT 2
#define TESSARO_SNMP_ACTION_SET 3
#define TESSARO_SNMP_ACTION_RESPONSE 4      /* a GetResponse with RequestId as the host set it */
#define TESSARO_SNMP_ACTION_TRAP 5

/* Object types (ObjType): the value's tag. */
#define TESSARO_SNMP_TYPE_INTEGER 2
#define TESSARO_SNMP_TYPE_OCTET_STRING 4
#define TESSARO_SNMP_TYPE_NULL 5
#define TESSARO_SNMP_TYPE_OBJECT_ID 6       /* travels as its raw encoded content */
#define TESSARO_SNMP_TYPE_IP_ADDRESS 64
#define TESSARO_SNMP_TYPE_COUNTER 65
#define TESSARO_SNMP_TYPE_GAUGE 66
#define TESSARO_SNMP_TYPE_TIME_TICKS 67
#define TESSARO_SNMP_TYPE_OPAQUE 68
#define TESSARO_SNMP_TYPE_COUNTER64 70
#define TESSARO_SNMP_TYPE_UNSIGNED 71

/* Events and their parameters. */
#define TESSARO_SNMP_GET_NEXT_REQUEST 1     /* RequestId, Community, SourceAddress, SourcePort */
#define TESSARO_SNMP_GET_REQUEST 2          /* RequestId, Community, SourceAddress, SourcePort */
#define TESSARO_SNMP_GET_RESPONSE 3         /* RequestId, Community, ErrorStatus, ErrorIndex,
                                             * SourceAddress, SourcePort */
#define TESSARO_SNMP_SEND_READY 4           /* no parameters */
#define TESSARO_SNMP_SET_REQUEST 5          /* RequestId, Community, SourceAddress, SourcePort */
#define TESSARO_SNMP_TRAP 6                 /* Community, Enterprise, AgentAddress, GenericTrap,
                                             * SpecificTrap, TimeStamp, SourceAddress, SourcePort */
#define TESSARO_SNMP_ERROR 7                /* ErrorCode, Description */

#define TESSARO_SNMP_INVALID_INDEX 301      /* an index outside 1 to ObjCount */
#define TESSARO_SNMP_TOO_MANY_OBJECTS 302
#define TESSARO_SNMP_NOT_AN_ADDRESS 303     /* AgentAddress */
#define TESSARO_SNMP_INVALID_ACTION 304
#define TESSARO_SNMP_BAD_VERSION 305        /* Error event: a message not of version 1 */
#define TESSARO_SNMP_BAD_PDU 306            /* Error event: a PDU type no version-1 peer sends */
#define TESSARO_SNMP_ALREADY_ACTIVE 104
#define TESSARO_SNMP_LOCAL_PORT_BUSY 106

TESSARO_DECLARE_COMPONENT(SNMP)

/* --- MX --- */

/* MX: the mail exchangers of a domain, asked of a name server over UDP. Writing Domain sends
 * the query and returns at once; every reply comes as events carrying the query's RequestId.
 * Nothing is waited for and nothing is sent again: a lost query gives no event. A reply counts
 * only when it answers an outstanding query (its identifier and question) from the server and
 * port that query went to; others are dropped. */
#define TESSARO_MX_DNS_PORT 1       /* integer, 16 bits: the name server's UDP port (53) */
#define TESSARO_MX_DNS_SERVER 2     /* string: the name server, first entry of the system's
                                     * setting at first; a written name is resolved and reads
                                     * back dotted; an empty text changes nothing */
#define TESSARO_MX_DOMAIN 3         /* string: writing a domain or an e-mail address (the part
                                     * after its last '@' is asked) sends the query; an empty
                                     * text closes the socket */
#define TESSARO_MX_MAIL_SERVER 4    /* string, read only: the preferred exchanger of the last
                                     * reply (lowest preference, the first among equals) */
#define TESSARO_MX_REQUEST_ID 5     /* integer, 15 bits: the identifier of the next query */
#define TESSARO_MX_STATUS 6         /* string, read only: "Ok", the reply's error text, or
                                     * empty while a query is outstanding */
#define TESSARO_MX_LOCAL_HOST 7     /* string */
#define TESSARO_MX_SOCKET_HANDLE 8  /* integer, read only; -1 while no socket is open */
#define TESSARO_MX_WINSOCK_FIRST 9  /* the six Winsock-information properties */

/* Events and their parameters. */
#define TESSARO_MX_RESPONSE 1  /* RequestId, Domain (the record's owner, or the question for an
                                * error), MailServer, Precedence, TimeToLive, StatusCode (the
                                * reply's response code), Description; a non-zero answer ends
                                * the walk over the reply's records */
#define TESSARO_MX_ERROR 2     /* ErrorCode, Description */

#define TESSARO_MX_LOCAL_HOST_BUSY 107
#define TESSARO_MX_NO_DNS_SERVER 290
#define TESSARO_MX_BAD_DOMAIN 291          /* an empty label, a label over 63 bytes, or a name
                                            * over 255 bytes: not sent */
#define TESSARO_MX_MALFORMED_RESPONSE 292  /* Error event: a reply to a query did not parse */

TESSARO_DECLARE_COMPONENT(MX)

/* --- ZOReru --- */

/* ZOReru: host and service look-ups that do not block. Writing HostName or HostAddress starts
 * a host look-up, ServiceName or ServicePort a service look-up; Set returns at once with the
 * look-up's handle in RequestId, and RequestComplete reports its end. Up to 96 are outstanding
 * at a time; the result properties show the look-up that completed last. */
#define TESSARO_ZORERU_HOST_ADDRESS 1       /* string: writing a dotted address looks its name
                                             * up (a text that is none becomes
                                             * 255.255.255.255); an empty text starts nothing */
#define TESSARO_ZORERU_ALIASES 2            /* string, read only: space-separated, at most 2016 */
#define TESSARO_ZORERU_HOST_NAME 3          /* string, at most 96: writing looks the name up */
#define TESSARO_ZORERU_LOCAL_HOST 4         /* string, read only: this machine's name */
#define TESSARO_ZORERU_OTHER_ADDRESSES 5    /* string, read only: the host's further addresses,
                                             * dotted and space-separated */
#define TESSARO_ZORERU_PENDING_REQUESTS 6   /* integer: outstanding look-ups; writing n cancels
                                             * those from position n of the queue on */
#define TESSARO_ZORERU_REQUEST_ID 7         /* integer, read only: the handle of the look-up
                                             * started last */
#define TESSARO_ZORERU_SERVICE_ALIASES 8    /* string, read only: space-separated, at most 96 */
#define TESSARO_ZORERU_SERVICE_NAME 9       /* string, at most 24: writing looks the port up */
#define TESSARO_ZORERU_SERVICE_PORT 10      /* integer, 0 to 65535: writing looks the name up;
                                             * 0 clears the service results */
#define TESSARO_ZORERU_SERVICE_PROTOCOL 11  /* string, at most 24: for service look-ups; empty:
                                             * any protocol */
#define TESSARO_ZORERU_WINSOCK_FIRST 12     /* the six Winsock-information properties */

/* Events and their parameters. */
#define TESSARO_ZORERU_ERROR 1             /* ErrorCode, Description */
#define TESSARO_ZORERU_REQUEST_COMPLETE 2  /* RequestId (the look-up's handle), StatusCode (0 or
                                            * the Winsock error), Description ("OK" or the
                                            * error's text) */

#define TESSARO_ZORERU_QUEUE_FULL 131       /* a 97th look-up */
#define TESSARO_ZORERU_UNKNOWN_REQUEST 132  /* Error event: a completion for no queued look-up */

TESSARO_DECLARE_COMPONENT(ZOReru)

/* --- ZazOdev --- */

/* ZazOdev: dial-up connections through the Remote Access library, which is loaded on the first
 * action other than Abort. Dial waits inside Set until the connection is made, fails or is
 * aborted, and raises ConnectionStatus for each state meanwhile. On Linux the library is a
 * simulated service over a phone-book file (README: "Dial-up on Linux"). */
#define TESSARO_ZAZODEV_ACTION 1             /* integer: write starts an action (low 8 bits);
                                              * reads 1 while dialling, 2 while hanging up */
#define TESSARO_ZAZODEV_CALLBACK_NUMBER 2    /* string, up to 128: for a dial without an entry */
#define TESSARO_ZAZODEV_DOMAIN 3             /* string, up to 15: for a dial without an entry */
#define TESSARO_ZAZODEV_CONNECTION_HANDLE 4  /* integer: what Hang up ends; set by a successful
                                              * dial, 0 after a failed one and a hang-up */
#define TESSARO_ZAZODEV_PASSWORD 5           /* string, up to 256: for a dial without an entry;
                                              * an entry's stored password never shows here */
#define TESSARO_ZAZODEV_PHONE_BOOK 6         /* string, up to 256: the phone book's path for
                                              * every action; empty: the system's */
#define TESSARO_ZAZODEV_ENTRY_NAME 7         /* string, up to 256: the entry to dial; empty:
                                              * dial PhoneNumber */
#define TESSARO_ZAZODEV_PHONE_NUMBER 8       /* string, up to 128 */
#define TESSARO_ZAZODEV_USER_NAME 9          /* string, up to 256: for a dial without an entry */

/* Actions (values of TESSARO_ZAZODEV_ACTION); other values do nothing. */
#define TESSARO_ZAZODEV_ACTION_ABORT 0            /* in a dial's event: ends it, Dial gives 301 */
#define TESSARO_ZAZODEV_ACTION_DIAL 1
#define TESSARO_ZAZODEV_ACTION_HANG_UP 2          /* ConnectionHandle; nothing when it is 0 */
#define TESSARO_ZAZODEV_ACTION_LIST_ENTRIES 3     /* PhoneBookEntry each, then an empty name */
#define TESSARO_ZAZODEV_ACTION_LIST_CONNECTIONS 4 /* ConnectedEntry each, then one of handle 0 */

/* Events and their parameters. */
#define TESSARO_ZAZODEV_CONNECTED_ENTRY 1   /* ConnectionHandle, EntryName, DeviceType, DeviceName,
                                             * StateDescription */
#define TESSARO_ZAZODEV_ERROR 2             /* ErrorCode, Description (no action raises it) */
#define TESSARO_ZAZODEV_PHONE_BOOK_ENTRY 3  /* EntryName */
#define TESSARO_ZAZODEV_CONNECTION_STATUS 4 /* ConnectionState, ErrorCode, StateDescription,
                                             * ErrorDescription ("OK" for error 0) */

/* Results besides the Remote Access errors 600 to 752, whose text is their description. */
#define TESSARO_ZAZODEV_BUSY 143
#define TESSARO_ZAZODEV_LOAD_FAILED 300       /* the Remote Access library cannot be loaded */
#define TESSARO_ZAZODEV_FUNCTIONS_MISSING 301 /* it lacks an entry point (its own text stays) */

/* Connection states that end a dial. */
#define TESSARO_ZAZODEV_STATE_CONNECTED 8192
#define TESSARO_ZAZODEV_STATE_DISCONNECTED 8193

TESSARO_DECLARE_COMPONENT(ZazOdev)

/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* TESSARO_TESSARO_H */
