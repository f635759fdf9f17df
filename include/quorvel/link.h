/* The Quorvel device link: the operations a device link library offers so that Tavenmori (and any other
 * caller) can upload to the timetable applet of a Quorvel device.
 *
 * A link library exports the fifteen operations below under exactly these names, with C linkage, and may
 * export QuorvelLink_ExchangeProgress. Tavenmori loads it with `--link-library PATH` or the environment
 * variable QUORVEL_LINK_LIBRARY; libquorvel-link.so, which reaches the emulated device quorvel-emu over
 * a Unix domain socket, is one such library.
 *
 * What the caller promises:
 * - Every call is made from one thread, one call at a time: each returns before the next is made.
 * - Texts are zero-terminated strings in code page 932 (Shift_JIS); a library takes their bytes as they
 *   are. They live only for the call: a library that keeps one keeps a copy.
 * - One upload is: ConnectServer; GetCommunicationState; SetJob; SetCommunicationState(-1);
 *   InitializeServer; then one exchange per message to the applet (BeginCommToApplet, values appended
 *   with Send_1byteHexNumData and Send_2byteHexNumData, each packet closed by PackData, for the first
 *   exchange SetReceiveMode(2, ""), then StartCommunication, GetServerStatus until it is not 0,
 *   EndCommToApplet and Get_SWData); at the end SetCommunicationState(0) and DisConnectServer.
 *   A connection that fails is not used further; a busy link, a cancelled upload and every failure
 *   still end with DisConnectServer, once the upload has connected.
 * - The integer arguments (the leading 5 of the Send_ operations, the receive mode 2, the job flag -1)
 *   are literal values; a library may ignore them.
 *
 * What a library must do:
 * - Never block for long: GetServerStatus returns at once (or after a short wait for the device) with 0
 *   while the exchange runs, so the caller can poll it in a loop and stop between calls. An exchange
 *   that the device no longer answers ends with a non-zero status within a bound of the library's
 *   choosing; it must not run forever.
 * - Never call back into the caller, and never end the process.
 *
 * Linking: the operations use the platform's default calling convention, and __stdcall on 32-bit
 * Windows, through QUORVEL_LINK_CALL. A 32-bit Windows library exports the names undecorated (with a
 * module-definition file), as they are looked up by these names.
 */
#ifndef QUORVEL_LINK_H
#define QUORVEL_LINK_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define QUORVEL_LINK_CALL __stdcall
#else
#define QUORVEL_LINK_CALL
#endif

/* For the library itself: marks the operations it exports. Define QUORVEL_LINK_BUILDING when building a
 * library on Windows. */
#if defined(_WIN32)
#if defined(QUORVEL_LINK_BUILDING)
#define QUORVEL_LINK_EXPORT __declspec(dllexport)
#else
#define QUORVEL_LINK_EXPORT __declspec(dllimport)
#endif
#else
#define QUORVEL_LINK_EXPORT __attribute__((visibility("default")))
#endif

/* The size of the buffer Get_SWData fills. */
#define QUORVEL_LINK_REPLY_BYTES 256

#ifdef __cplusplus
extern "C" {
#endif

/* Connects to the device (or to the server that reaches it). Returns 0 when that fails, anything else on
 * success. After a failure the caller makes no further call for this upload. */
QUORVEL_LINK_EXPORT int16_t QUORVEL_LINK_CALL ConnectServer(void);

/* Whether the link may be used: -1 when another caller holds it, anything else when it is free for this
 * connection (which then holds it). */
QUORVEL_LINK_EXPORT int16_t QUORVEL_LINK_CALL GetCommunicationState(void);

/* Announces the job: the caller's window handle (0 when it has none), a status text and a title for
 * whatever the library shows, and the flag -1. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL SetJob(int32_t windowHandle, const char* status, const char* title,
                                                  int16_t flag);

/* -1 holds the link for this upload; 0 frees it. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL SetCommunicationState(int16_t state);

/* Prepares the device for the exchanges that follow. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL InitializeServer(void);

/* Starts assembling an exchange with the applet named by `appletId` (hexadecimal text). */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL BeginCommToApplet(const char* appletId);

/* Appends one byte (0 to 255) to the packet being assembled. `mode` is 5. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL Send_1byteHexNumData(int16_t mode, uint8_t value);

/* Appends one 16-bit value to the packet being assembled, low byte first. `mode` is 5. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL Send_2byteHexNumData(int16_t mode, int16_t value);

/* Closes the packet being assembled; the next value starts a new packet. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL PackData(void);

/* Prepares the library to take the applet's reply as text. `mode` is 2 and `text` is empty. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL SetReceiveMode(int16_t mode, const char* text);

/* Starts the exchange of the packets assembled since BeginCommToApplet and returns without waiting for
 * it. A packet still open is closed first. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL StartCommunication(void);

/* 0 while the exchange runs; once it has ended, 1 when the applet answered it and any other value for a
 * failure (the caller shows the value). The value stays until the next StartCommunication. */
QUORVEL_LINK_EXPORT int32_t QUORVEL_LINK_CALL GetServerStatus(void);

/* Ends the exchange with the applet; an exchange still running is abandoned. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL EndCommToApplet(void);

/* Fills `buffer` (QUORVEL_LINK_REPLY_BYTES bytes, all zero when handed over) with the applet's reply to
 * the last exchange as text, followed by zero bytes. The applet's replies begin with "4f4b" when it
 * accepts and "4552" when it cannot reserve memory for the announced image. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL Get_SWData(char* buffer);

/* Closes the connection and frees the link if this connection still holds it. */
QUORVEL_LINK_EXPORT void QUORVEL_LINK_CALL DisConnectServer(void);

/* Optional. How far the running exchange has got: sets `*received` to the bytes the device has taken and
 * `*total` to the bytes the exchange carries and returns 1; returns 0, leaving both alone, when the
 * library cannot tell. Without it the caller shows that it is busy without a figure. */
QUORVEL_LINK_EXPORT int32_t QUORVEL_LINK_CALL QuorvelLink_ExchangeProgress(uint32_t* received,
                                                                           uint32_t* total);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_LINK_H */
