/*
 * Gives native builds a constant false, as they never run under Wine.
 */
#include "under_wine.h"

namespace tessaro::test {

bool UnderWine() {
    return false;
}

}  // namespace tessaro::test
