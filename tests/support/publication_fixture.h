// Publication against the stand-in host's in-memory repository: a store filled by hand, the
// plug-in object, and helpers that publish classes and describe what was committed.
#pragma once

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "plugin/lsi_controller_plugin.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"
#include "vyn/core_logger.h"

typedef std::vector<boost::shared_ptr<NZORVYN20::TCIMRepositoryInstance> > TPublished;

// "Name:type=value" of one property: numbers in decimal, texts as they are, arrays as
// [a,b,...], references as their object path.
inline std::string DescribeValue(const NZORVYN20::TCIMValue& value) {
    if (value.IsArray()) {
        std::string text = "[";
        for (size_t k = 0; k < value.GetArray().size(); ++k)
            text += (k ? "," : "") + DescribeValue(value.GetArray()[k]);
        return text + "]";
    }
    if (value.GetType() == NZORVYN20::eCIMTypeReference) return value.GetReference().ToObjectPath();
    if (value.GetType() == NZORVYN20::eCIMTypeSInt32) return std::to_string(value.GetSigned());
    return static_cast<std::string>(value);
}

inline std::vector<std::string> Describe(const NZORVYN20::TCIMRepositoryInstance& instance) {
    std::vector<std::string> lines;
    for (const auto& property : instance.GetProperties())
        lines.push_back(property.first + ":" + property.second.GetTypeName() + "=" +
                        DescribeValue(property.second));
    return lines;
}

// The value of one property as described above, or "<unset>".
inline std::string PropertyText(const NZORVYN20::TCIMRepositoryInstance& instance,
                                const std::string& name) {
    for (const auto& property : instance.GetProperties())
        if (property.first == name) return DescribeValue(property.second);
    return "<unset>";
}

class PublicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fRepository =
            NZORVYN20::TCIMRepository::Create(NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
        fPlugin = new TLSIControllerPluginCallbacks();
        NZORVYN20::TRecordingLogger::Instance().Clear();
        TLSIInformation::Initialize();
    }

    void TearDown() override {
        for (const NZORVYN20::TSchemaViolation& violation : fRepository->GetViolations())
            ADD_FAILURE() << "schema violation: " << violation.className << "."
                          << violation.property << ": " << violation.problem;
        TLSIInformation::ClearInstance();
        delete fPlugin;
    }

    TLSIInformation& Store() { return *TLSIInformation::GetInstance(); }

    void AddController(TLSIController controller) { Store().setControllers(&controller); }

    boost::shared_ptr<NZORVYN20::ICIMClass> Class(const std::string& name) {
        return fRepository->GetClass(name, NZORVYN20::TCIMContext());
    }

    // Publishes one instance class as the request's only class; returns what was committed.
    TPublished Publish(const std::string& className) {
        TLSIControllerPluginCallbacks::TClassList classes(1, Class(className));
        return PublishFirst(classes);
    }

    // Publishes the first class of a request's class list.
    TPublished PublishFirst(TLSIControllerPluginCallbacks::TClassList& classes) {
        const size_t mark = fRepository->CommitCount();
        fPlugin->buildCIMInstances(classes.begin(), fRepository, classes);
        return Since(mark);
    }

    // Fills one association class; the class list names it alone unless one is given.
    TPublished Associate(const std::string& className, int* result = nullptr) {
        TLSIControllerPluginCallbacks::TClassList classes(1, Class(className));
        return AssociateWith(classes, className, result);
    }

    TPublished AssociateWith(TLSIControllerPluginCallbacks::TClassList& classes,
                             const std::string& className, int* result = nullptr) {
        const size_t mark = fRepository->CommitCount();
        const int answer = fPlugin->buildCIMReferences(classes, fRepository, className);
        if (result) *result = answer;
        return Since(mark);
    }

    TPublished Since(size_t mark) {
        TPublished published;
        for (const auto& committed : fRepository->CommittedSince(mark))
            published.push_back(committed.instance);
        return published;
    }

    boost::shared_ptr<NZORVYN20::TCIMRepository> fRepository;
    TLSIControllerPluginCallbacks* fPlugin = nullptr;
};
