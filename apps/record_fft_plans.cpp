// Writes the FFT plans this machine's planner chooses for the line as a C++ source, so that
// linebird-render starts without planning. Run by the build.
//
// usage: record_fft_plans OUT.cpp

#include "line/FftPlans.h"

#include <fstream>
#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: record_fft_plans OUT.cpp" << std::endl;
        return 2;
    }
    const auto record = linebird::recordFftPlans();
    std::ofstream out(argv[1]);
    out << "// Written by record_fft_plans at build time.\n"
           "#include \"BuiltFftPlans.h\"\n\n"
           "linebird::FftPlanRecord builtFftPlans()\n{\n"
           "    return {R\"plans("
        << record.processor << ")plans\",\n            R\"plans(" << record.wisdom << ")plans\"};\n}\n";
    return out.good() ? 0 : 1;
}
