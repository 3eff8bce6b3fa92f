// The simulated Remote Access service behind libtessaro_rasapi32.so: the seven entry points of
// the Remote Access library over the phone book of phone_book.h. Connections live in the
// process that made them. A dial with a window as its notifier returns at once; its states
// are posted to the window as the registered "RasDialEvent" message (wParam the state, lParam
// the error), each when its delay has passed. No thread and no timer: the service is a
// readiness source of the platform's message wait, which it asks to wake up when the next
// state is due, so the states arrive while the host pumps messages.
#pragma once

#include "platform/remote_access_api.h"

namespace tessaro::rasim {

using ras::Dword;

Dword Dial(void* extensions, const char* phoneBook, ras::DialParams* params, Dword notifierType,
           void* notifier, ras::Handle* conn);
Dword HangUp(ras::Handle conn);
Dword GetConnectStatus(ras::Handle conn, ras::ConnStatus* status);
Dword EnumEntries(const char* reserved, const char* phoneBook, ras::EntryName* entries,
                  Dword* bytes, Dword* count);
Dword EnumConnections(ras::Conn* conns, Dword* bytes, Dword* count);
Dword GetEntryDialParams(const char* phoneBook, ras::DialParams* params, ras::Bool* hasPassword);
Dword GetCredentials(const char* phoneBook, const char* entry, ras::Credentials* credentials);

}  // namespace tessaro::rasim
