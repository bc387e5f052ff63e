#include "BatchJobs.h"

#include "Engine.h"
#include "Jobs.h"

#include <pybind11/stl.h>

namespace py = pybind11;

namespace
{
juce::String fromPython(const std::string& text)
{
    return juce::String::fromUTF8(text.c_str());
}

BatchPlan plan(const std::vector<std::string>& args)
{
    const engine::InUse use;
    juce::StringArray arguments;
    for (const auto& arg : args)
        arguments.add(fromPython(arg));
    juce::String error;
    auto planned = planFromArguments(arguments, error);
    if (!planned)
        throw py::value_error(error.toStdString());
    return std::move(*planned);
}

std::vector<std::string> jobsOf(const BatchPlan& batch)
{
    std::vector<std::string> jobs;
    for (const auto& job : batch.jobs)
        jobs.push_back(jobToJson(job).toStdString());
    return jobs;
}

std::string renderOne(const std::string& job)
{
    const engine::InUse use;
    const auto text = fromPython(job);
    juce::String result;
    {
        const py::gil_scoped_release released;
        result = renderJob(text);
    }
    return result.toStdString();
}

void writeRecords(const BatchPlan& batch, const std::vector<std::string>& results)
{
    if (results.size() != batch.jobs.size())
        throw py::value_error("one result for each of the plan's " + std::to_string(batch.jobs.size()) +
                              " jobs, not " + std::to_string(results.size()));
    std::vector<RenderedFile> rendered;
    for (const auto& result : results)
        rendered.push_back(resultFromJson(fromPython(result)));
    juce::String error;
    if (!writeBatchRecords(batch, rendered, error))
        throw std::runtime_error(error.toStdString());
}
} // namespace

void bindBatchJobs(py::module_& m)
{
    py::class_<BatchPlan>(m, "BatchPlan").def_property_readonly("jobs", &jobsOf);
    m.def("plan", &plan, py::arg("args"));
    m.def("render_job", &renderOne, py::arg("job"));
    m.def("write_records", &writeRecords, py::arg("plan"), py::arg("results"));
}
