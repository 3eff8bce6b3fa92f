// Winsock's per-thread error number and the translation of errno and resolver codes to it.
#pragma once

namespace tessaro::wsock {

int LastError();
void SetLastError(int error);

// The Winsock number for an errno value (WSAEINVAL for values Winsock has no name for).
int ErrorFromErrno(int error);
// The Winsock number for a resolver code (h_errno).
int ErrorFromHostError(int hostError);

// Record `error` as the thread's error and return the socket error value (-1).
int Fail(int error);
// Fail with the current errno translated.
int FailErrno();

}  // namespace tessaro::wsock
