#pragma once
// Names, in the context printed before every run, how Mirelda's own code was built. Google
// Benchmark's "Library was built as DEBUG" is about Debian's build of the benchmark library
// alone; the code measured is built with the flags of the build type named here (the presets
// use RelWithDebInfo: -O2). A program built without optimisation says so loudly.

#include <benchmark/benchmark.h>

#include <string>

#ifndef MIRELDA_BUILD_TYPE
#define MIRELDA_BUILD_TYPE ""
#endif

namespace mirelda_bench {

inline std::string buildDescription()
{
    std::string type = *MIRELDA_BUILD_TYPE ? MIRELDA_BUILD_TYPE : "no build type";
#ifdef __OPTIMIZE__
    return type + ", optimised";
#else
    return type + ", NOT optimised: these timings are not the user's";
#endif
}

inline const bool buildContextAdded = (benchmark::AddCustomContext("mirelda_build", buildDescription()), true);

}  // namespace mirelda_bench
