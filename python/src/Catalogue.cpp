#include "Catalogue.h"

#include "Engine.h"

namespace py = pybind11;

namespace
{
py::list choicesOf(const juce::RangedAudioParameter& param)
{
    py::list choices;
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&param))
        for (const auto& text : choice->choices)
            choices.append(text.toStdString());
    return choices;
}

py::dict describe(const juce::RangedAudioParameter& param)
{
    const auto& range = param.getNormalisableRange();
    py::dict entry;
    entry["id"] = param.paramID.toStdString();
    entry["name"] = param.getName(64).toStdString();
    entry["min"] = range.start;
    entry["max"] = range.end;
    entry["interval"] = range.interval;
    entry["default"] = param.convertFrom0to1(param.getDefaultValue());
    entry["unit"] = param.getLabel().toStdString();
    entry["choices"] = choicesOf(param);
    return entry;
}
} // namespace

namespace catalogue
{
py::list parameters()
{
    const engine::InUse use;
    py::list list;
    for (auto* base : engine::reference().getParameters())
        list.append(describe(dynamic_cast<const juce::RangedAudioParameter&>(*base)));
    return list;
}

py::list lineTypes()
{
    const engine::InUse use;
    const auto& types =
        dynamic_cast<const juce::AudioParameterChoice&>(*engine::reference().apvts.getParameter("type"));
    py::list list;
    for (int i = 0; i < types.choices.size(); ++i)
    {
        const auto& profile = LinebirdProcessor::profile(i);
        py::dict entry;
        entry["name"] = types.choices[i].toStdString();
        entry["low_hz"] = profile.lowHz;
        entry["high_hz"] = profile.highHz;
        entry["coded"] = profile.codecAmount > 0.0f;
        list.append(entry);
    }
    return list;
}
} // namespace catalogue
