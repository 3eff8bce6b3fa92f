// The library's attach and detach, as the Windows loader would run them.
#include "platform/platform.h"

namespace {

__attribute__((constructor)) void OnLoad() {
    static int self;
    tessaro::ModuleAttach(&self);
}

__attribute__((destructor)) void OnUnload() {
    tessaro::ModuleDetach();
}

}  // namespace
