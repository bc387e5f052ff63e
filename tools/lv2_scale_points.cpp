// Build step for the LV2 bundle. JUCE 7.0.5 writes the scale points of a choice parameter as
// normalised values (0, 0.1667, ... 1) although the parameter's range is its choice indices
// (0 to 6), so a host that offers the labelled choices would send "Mobile" as 0.1667, which
// the plug-in reads as "Vintage". This rewrites each scale point into the parameter's range.
//
// usage: lv2_scale_points dsp.ttl

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string formatValue(double value)
{
    const auto nearest = std::round(value);
    if (std::abs(value - nearest) < 1.0e-4)
        value = nearest;
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: lv2_scale_points dsp.ttl\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::fprintf(stderr, "lv2_scale_points: cannot read %s\n", argv[1]);
        return 1;
    }

    const std::regex minimum(R"(^\s*lv2:minimum\s+([-0-9.eE+]+))");
    const std::regex maximum(R"(^\s*lv2:maximum\s+([-0-9.eE+]+))");
    const std::regex scaleValue(R"(^(\s*rdf:value\s+)([-0-9.eE+]+)(.*)$)");

    std::vector<std::string> lines;
    double low = 0.0, high = 1.0;
    int rewritten = 0;
    for (std::string line; std::getline(in, line);)
    {
        std::smatch m;
        if (std::regex_search(line, m, minimum))
            low = std::stod(m[1]);
        else if (std::regex_search(line, m, maximum))
            high = std::stod(m[1]);
        else if (std::regex_match(line, m, scaleValue))
        {
            line = m[1].str() + formatValue(low + std::stod(m[2]) * (high - low)) + m[3].str();
            ++rewritten;
        }
        lines.push_back(line);
    }
    in.close();

    std::ofstream out(argv[1], std::ios::trunc);
    for (const auto& line : lines)
        out << line << '\n';
    if (!out)
    {
        std::fprintf(stderr, "lv2_scale_points: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("lv2_scale_points: %d scale points put into their parameters' ranges\n", rewritten);
    return 0;
}
