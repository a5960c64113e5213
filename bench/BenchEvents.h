#pragma once
// The saved-events file the benchmarks read and write: 100,000 of the synthetic events the tests
// use too (about 27.6 MB of XML).

#include "NSPropertyListSerialization.h"
#include "SyntheticEvents.h"

namespace mirelda::bench {

constexpr int kEventCount = 100000;

inline NSPropertyListArray benchEvents() { return mirelda::test::syntheticEvents(kEventCount); }

}  // namespace mirelda::bench
