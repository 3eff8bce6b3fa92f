// A test-only component that drives the frame and the socket window: every kind of property,
// every kind of event parameter, waits, interrupts and one datagram socket of its own.
#pragma once

#include "tessaro/tessaro.h"

extern "C" {
TESSARO_DECLARE_COMPONENT(TestComp)
}

namespace tessaro::test {

enum TestCompProperty : int32_t {
    kTcInt = 1,        // integer, default 7
    kTcFlag = 2,       // boolean, default true
    kTcText = 3,       // string, default "abc"
    kTcData = 4,       // binary
    kTcReadOnly = 5,   // integer 42, read only
    kTcItem = 6,       // string array of 3, read only; another index fails
    kTcAction = 7,     // write only: TestCompAction
    kTcLocalHost = 8,  // GetLocalHost / SetLocalHost
    kTcPort = 9,       // port of the datagram socket, read only
    kTcWinsockFirst = 10,
    kTcWindow = 16,  // the hidden window's handle, read only
};

enum TestCompAction : intptr_t {
    kTcRaiseAll = 1,       // raises events 1, 2, 3 and 5
    kTcWait = 2,           // waits kTcInt steps raising Step; 301 when a step ends the wait
    kTcInterruptSelf = 3,  // PostInterrupt on itself
    kTcFailCode = 4,       // returns kTcInt as the code, setting no text
    kTcFailText = 5,       // returns 160 with its own text "Test failure."
    kTcSucceed = 6,        // clears the last error and succeeds
    kTcOpenDatagram = 7,   // opens a loopback datagram socket registered for notifications
    kTcSendDatagram = 8,   // sends the text property to its own socket
};

enum TestCompEvent : int32_t {
    kTeEmpty = 1,        // ()
    kTeMixed = 2,        // (integer, boolean, string, binary)
    kTeEmptyBinary = 3,  // (binary of length 0)
    kTeStep = 4,         // (integer step)
    kTeDataNul = 5,      // (binary, NUL after it)
    kTeDatagram = 6,     // (integer socket event, integer error)
};

}  // namespace tessaro::test
