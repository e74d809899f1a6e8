#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace quillo::bench {

// The benchmarks of a program that needs a Qt application object of the given kind.
template <typename Application = QCoreApplication> int runWithApplication(int argc, char **argv)
{
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quillo::bench
