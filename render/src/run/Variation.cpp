#include "render/run/Variation.h"

#include <cmath>

namespace linebird::render
{
namespace
{
// SplitMix64: a small generator whose every output is a well-mixed function of its state, so
// nearby seeds and keys give unrelated draws.
class Draws
{
public:
    explicit Draws(std::uint64_t seed) : state(seed) {}

    std::uint64_t next() noexcept
    {
        auto z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // In [0, 1), from the top 53 bits.
    double uniform() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state;
};

// FNV-1a over the key's UTF-8 bytes.
std::uint64_t hashOf(const juce::String& key) noexcept
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (auto* c = key.toRawUTF8(); *c != 0; ++c)
    {
        hash ^= static_cast<unsigned char>(*c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Every step of the parameter's grid from LO to HI has the same chance, the two ends included; a
// parameter without steps is drawn evenly between them.
float drawBetween(const Variation& variation, double u)
{
    const auto& range = variation.range;
    const auto [low, high] = *variation.between;
    if (!(range.interval > 0.0f))
        return range.snapToLegalValue(static_cast<float>(low + u * (static_cast<double>(high) - low)));
    const auto stepOf = [&range](float value)
    { return std::floor((static_cast<double>(value) - range.start) / range.interval + 0.5); };
    const auto first = stepOf(low);
    const auto steps = stepOf(high) - first + 1.0;
    const auto step = first + std::min(steps - 1.0, std::floor(u * steps));
    return range.snapToLegalValue(static_cast<float>(range.start + step * range.interval));
}

float drawOne(const Variation& variation, Draws& draws)
{
    const auto u = draws.uniform();
    if (variation.between)
        return drawBetween(variation, u);
    const auto count = variation.picks.size();
    return variation.picks[std::min(count - 1, static_cast<size_t>(u * static_cast<double>(count)))];
}

std::optional<float> valueOf(const juce::String& id, const juce::String& text, juce::String& error)
{
    const auto setting = settingFrom(id + "=" + text, error);
    if (!setting)
        return std::nullopt;
    return setting->value;
}
} // namespace

std::optional<Variation> variationFrom(const juce::String& text, juce::String& error,
                                       const juce::String& listing)
{
    const auto assignment = assignmentFrom(text, error, listing);
    if (!assignment)
        return std::nullopt;
    const auto& [param, id, values] = *assignment;
    if (values.isEmpty())
    {
        error = "no values given for " + id + " to draw from";
        return std::nullopt;
    }
    Variation variation{id, param.range(), std::nullopt, {}};
    if (values.contains(":"))
    {
        const auto lowText = values.upToFirstOccurrenceOf(":", false, false);
        const auto highText = values.fromFirstOccurrenceOf(":", false, false);
        const auto low = valueOf(id, lowText, error);
        const auto high = valueOf(id, highText, error);
        if (!low || !high)
            return std::nullopt;
        if (*low > *high)
        {
            error = "the range for " + id + " must run from low to high, not from " + lowText.trim() +
                    " to " + highText.trim();
            return std::nullopt;
        }
        variation.between = std::make_pair(*low, *high);
        return variation;
    }
    for (const auto& pick : juce::StringArray::fromTokens(values, ",", ""))
    {
        const auto value = valueOf(id, pick, error);
        if (!value)
            return std::nullopt;
        variation.picks.push_back(*value);
    }
    return variation;
}

FileDraw drawFor(const juce::String& key, juce::int64 runSeed, const std::vector<Variation>& variations)
{
    Draws draws(hashOf(key) ^ Draws(static_cast<std::uint64_t>(runSeed)).next());
    FileDraw drawn{static_cast<juce::int64>(draws.next() >> 16), {}};
    for (const auto& variation : variations)
        drawn.settings.push_back({variation.id, drawOne(variation, draws)});
    return drawn;
}
} // namespace linebird::render
