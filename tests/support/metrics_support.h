// Reading Prometheus text exposition in tests, and judging it with promtool.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/e2e_support.h"
#include "support/inventory_run.h"

// One series: the metric name and its labels sorted by name, printed canonically, so that two
// writers that order labels or format numbers differently still compare equal.
typedef std::map<std::string, std::string> TSeriesLabels;

struct TExposition {
    std::map<std::string, double> samples;  // by SeriesKey
    std::vector<std::string> duplicates;    // series met more than once
    std::vector<std::string> timestamps;    // series written with a timestamp
};

inline std::string SeriesKey(const std::string& name, const TSeriesLabels& labels) {
    std::string key = name + "{";
    for (const std::pair<const std::string, std::string>& label : labels)
        if (!label.second.empty())  // an empty label value is the same as no label
            key += label.first + "=\"" + label.second + "\",";
    return key + "}";
}

// Parses sample lines (comments skipped); label values are unescaped. Throws on a line it cannot
// read.
inline TExposition ParseExposition(const std::string& text) {
    TExposition exposition;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t at = line.find_first_of("{ ");
        if (at == std::string::npos) throw std::runtime_error("no value: " + line);
        const std::string name = line.substr(0, at);
        TSeriesLabels labels;
        if (line[at] == '{') {
            ++at;
            while (at < line.size() && line[at] != '}') {
                const size_t equals = line.find("=\"", at);
                if (equals == std::string::npos) throw std::runtime_error("bad label: " + line);
                const std::string label = line.substr(at, equals - at);
                std::string value;
                size_t i = equals + 2;
                for (; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        ++i;
                        value += line[i] == 'n' ? '\n' : line[i];
                    } else {
                        value += line[i];
                    }
                }
                if (i >= line.size()) throw std::runtime_error("open label value: " + line);
                labels[label] = value;
                at = i + 1;
                if (at < line.size() && line[at] == ',') ++at;
            }
            ++at;
        }
        std::istringstream rest(line.substr(at));
        std::string value, timestamp;
        rest >> value >> timestamp;
        const std::string key = SeriesKey(name, labels);
        if (exposition.samples.count(key)) exposition.duplicates.push_back(key);
        if (!timestamp.empty()) exposition.timestamps.push_back(key);
        exposition.samples[key] = std::stod(value);
    }
    return exposition;
}

// The samples whose metric names start with prefix.
inline std::map<std::string, double> SamplesStartingWith(const TExposition& exposition,
                                                         const std::string& prefix) {
    std::map<std::string, double> found;
    for (const std::pair<const std::string, double>& sample : exposition.samples)
        if (sample.first.compare(0, prefix.size(), prefix) == 0) found.insert(sample);
    return found;
}

// A scratch directory, removed with everything in it.
class TScratchDirectory {
  public:
    TScratchDirectory() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lsi-metrics-XXXXXX";
        if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot create a directory");
        fPath = pattern;
    }
    ~TScratchDirectory() {
        std::string out, err;
        e2e_detail::RunCapturing({"/bin/rm", "-rf", fPath}, {}, out, err);
    }
    TScratchDirectory(const TScratchDirectory&) = delete;
    TScratchDirectory& operator=(const TScratchDirectory&) = delete;
    const std::string& Path() const { return fPath; }

  private:
    std::string fPath;
};

struct TToolVerdict {
    int exitCode;
    std::string output;  // standard output and standard error together
};

// `promtool check metrics` on the text: exit 0 and no output means no error and no lint warning.
inline TToolVerdict PromtoolCheckMetrics(const std::string& text) {
    TScratchDirectory scratch;
    const std::string path = scratch.Path() + "/metrics.prom";
    std::ofstream(path.c_str(), std::ios::binary) << text;
    std::string out, err;
    const int exitCode = e2e_detail::RunCapturing(
        {"/bin/sh", "-c", "exec promtool check metrics < \"$0\"", path}, {}, out, err);
    return {exitCode, out + err};
}

// The labels a series has besides controller and its object's DeviceID, from the instance.
typedef std::function<TSeriesLabels(const nlohmann::json& instance)> TExtraLabels;

// A number property of an instance as label text; "" (no label) when it is not set.
inline std::string NumberLabel(const nlohmann::json& instance, const std::string& property) {
    const nlohmann::json value = PropertyOf(instance, property);
    return value.is_number() ? std::to_string(value.get<long long>()) : "";
}

// The place of a SCSI or SAS device of the report, and of a MegaIDE drive. The devices of
// sas2ircu's and sas3ircu's controllers (ControllerType SAS2..., SAS3...) have no target label:
// their reports give none.
inline TExtraLabels DiskPlaceLabelsIn(const nlohmann::json& report) {
    std::set<std::string> laterLayout;
    for (const nlohmann::json& controller :
         InstancesOf(report, "ZORSG_LSISCSIProtocolController")) {
        const nlohmann::json chip = PropertyOf(controller, "ControllerType");
        if (chip.is_string() && (chip.get<std::string>().rfind("SAS2", 0) == 0 ||
                                 chip.get<std::string>().rfind("SAS3", 0) == 0))
            laterLayout.insert(PropertyOf(controller, "DeviceID").get<std::string>());
    }
    std::set<std::string> targetless;
    for (const nlohmann::json& link : LinksOf(report, "ZORSG_LSIProtocolControllerForPhysicalDisk"))
        if (laterLayout.count(link[0].get<std::string>()))
            targetless.insert(link[1].get<std::string>());
    return [targetless](const nlohmann::json& disk) {
        const bool noTarget = targetless.count(PropertyOf(disk, "DeviceID").get<std::string>()) > 0;
        return TSeriesLabels{{"enclosure", NumberLabel(disk, "EnclosureNum")},
                             {"slot", NumberLabel(disk, "SlotID")},
                             {"target", noTarget ? std::string() : NumberLabel(disk, "TargetID")}};
    };
}
inline TSeriesLabels IdePlaceLabels(const nlohmann::json& drive) {
    return {{"channel", NumberLabel(drive, "Bus")}, {"drive", NumberLabel(drive, "TargetID")}};
}

// Expects one series of family per instance of className, labelled with the controller that
// linkClass associates with the instance, with label = its DeviceID and with the extra labels,
// valued property × scale; and no other series of the family. Instances for which published says
// false have no series.
inline void ExpectOneSeriesPerInstance(const nlohmann::json& report, const TExposition& exposition,
                                       const std::string& family, const std::string& className,
                                       const std::string& linkClass, const std::string& label,
                                       const std::string& property, double scale = 1,
                                       const TExtraLabels& extra = TExtraLabels(),
                                       const std::function<bool(const nlohmann::json&)>& published =
                                           std::function<bool(const nlohmann::json&)>()) {
    std::map<std::string, std::string> controllerOf;
    for (const nlohmann::json& link : LinksOf(report, linkClass))
        controllerOf[link[1].get<std::string>()] = link[0].get<std::string>();
    std::map<std::string, double> expected;
    for (const nlohmann::json& instance : InstancesOf(report, className)) {
        if (published && !published(instance)) continue;
        const std::string deviceID = PropertyOf(instance, "DeviceID");
        TSeriesLabels labels = {{"controller", controllerOf[deviceID]}, {label, deviceID}};
        if (extra)
            for (const std::pair<const std::string, std::string>& more : extra(instance))
                labels.insert(more);
        expected[SeriesKey(family, labels)] = PropertyOf(instance, property).get<double>() * scale;
    }
    EXPECT_EQ(expected, SamplesStartingWith(exposition, family + "{")) << family;
}
