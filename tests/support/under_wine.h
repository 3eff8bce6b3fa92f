// Whether the suites run as Windows executables under Wine. A case that depends on behaviour
// Wine lacks skips itself there and says which:
//   if (UnderWine()) GTEST_SKIP() << "Wine closes a lingering socket without a reset";
#pragma once

namespace tessaro::test {

bool UnderWine();

}  // namespace tessaro::test
