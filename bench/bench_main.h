// main() of the benchmarks that run the program's windows: offscreen unless a platform is
// set, an application object, then the benchmarks the command line selects.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace benchmain {

inline int Lauf(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchmain
