/* A device link library for tests, written in C against the public header. It appends every call with its
 * arguments to the file named by $RECORDING_LINK_LOG, one line each, texts as the bytes received
 * ("SetJob(1234,<status>,<title>,-1)"), and plays a device: ConnectServer returns $RECORDING_LINK_CONNECT
 * (1 unless set), GetCommunicationState $RECORDING_LINK_STATE (0 unless set); each exchange runs for one
 * GetServerStatus and then completes (1); the reply to the first exchange of a connection is
 * $RECORDING_LINK_REPLY ("4f4b" unless set), to every later one "4f4b". Built with
 * RECORDING_LINK_INCOMPLETE it lacks PackData and Get_SWData. */

#include <quorvel/link.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int exchangesSinceConnect = 0;
static int statusCalls = 0;

static void record(const char* format, ...) {
    const char* path = getenv("RECORDING_LINK_LOG");
    FILE* log = path != NULL ? fopen(path, "ab") : NULL;
    if (log == NULL) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    vfprintf(log, format, arguments);
    va_end(arguments);
    fputc('\n', log);
    fclose(log);
}

static int setting(const char* name, int otherwise) {
    const char* value = getenv(name);
    return value != NULL ? atoi(value) : otherwise;
}

int16_t QUORVEL_LINK_CALL ConnectServer(void) {
    record("ConnectServer()");
    exchangesSinceConnect = 0;
    return (int16_t)setting("RECORDING_LINK_CONNECT", 1);
}

int16_t QUORVEL_LINK_CALL GetCommunicationState(void) {
    record("GetCommunicationState()");
    return (int16_t)setting("RECORDING_LINK_STATE", 0);
}

void QUORVEL_LINK_CALL SetJob(int32_t windowHandle, const char* status, const char* title, int16_t flag) {
    record("SetJob(%d,%s,%s,%d)", (int)windowHandle, status, title, (int)flag);
}

void QUORVEL_LINK_CALL SetCommunicationState(int16_t state) {
    record("SetCommunicationState(%d)", (int)state);
}

void QUORVEL_LINK_CALL InitializeServer(void) {
    record("InitializeServer()");
}

void QUORVEL_LINK_CALL BeginCommToApplet(const char* appletId) {
    record("BeginCommToApplet(%s)", appletId);
}

void QUORVEL_LINK_CALL Send_1byteHexNumData(int16_t mode, uint8_t value) {
    record("Send_1byteHexNumData(%d,%u)", (int)mode, (unsigned)value);
}

void QUORVEL_LINK_CALL Send_2byteHexNumData(int16_t mode, int16_t value) {
    record("Send_2byteHexNumData(%d,%d)", (int)mode, (int)value);
}

#ifndef RECORDING_LINK_INCOMPLETE
void QUORVEL_LINK_CALL PackData(void) {
    record("PackData()");
}
#endif

void QUORVEL_LINK_CALL SetReceiveMode(int16_t mode, const char* text) {
    record("SetReceiveMode(%d,%s)", (int)mode, text);
}

void QUORVEL_LINK_CALL StartCommunication(void) {
    record("StartCommunication()");
    ++exchangesSinceConnect;
    statusCalls = 0;
}

int32_t QUORVEL_LINK_CALL GetServerStatus(void) {
    const int32_t status = statusCalls++ == 0 ? 0 : 1;
    record("GetServerStatus()=%d", (int)status);
    return status;
}

void QUORVEL_LINK_CALL EndCommToApplet(void) {
    record("EndCommToApplet()");
}

#ifndef RECORDING_LINK_INCOMPLETE
void QUORVEL_LINK_CALL Get_SWData(char* buffer) {
    int zeroed = 1;
    for (int i = 0; i < QUORVEL_LINK_REPLY_BYTES; ++i) {
        zeroed = zeroed && buffer[i] == 0;
    }
    record(zeroed ? "Get_SWData(zeroed)" : "Get_SWData(not zeroed)");
    const char* announceReply = getenv("RECORDING_LINK_REPLY");
    const char* reply = exchangesSinceConnect == 1 && announceReply != NULL ? announceReply : "4f4b";
    strncpy(buffer, reply, QUORVEL_LINK_REPLY_BYTES - 1);
}
#endif

void QUORVEL_LINK_CALL DisConnectServer(void) {
    record("DisConnectServer()");
}
