// Publication of the controller-to-drive and drive-to-firmware associations for 8 controllers
// with up to 128 drives each. The time per run should grow linearly with the number of drives.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "plugin/lsi_controller_plugin.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"

namespace {

using namespace NZORVYN20;

// Times plugin.buildCIMReferences alone for one association class. fillStore puts the controllers
// and drives into the shared TLSIInformation store, and each pass publishes controllers, drives
// and firmware elements into a new repository while the timer is stopped. The references are built
// last, over instances that are already in place, and their number is checked before the
// repository is released. Both benchmarks share this path and differ only in the class name they
// pass.
const unsigned int kControllers = 8;

void fillStore(unsigned int drivesPerController) {
    // The store outlives a run, so it is emptied first; drives left from another size could
    // otherwise spoil the link count.
    TLSIInformation::ClearInstance();
    TLSIInformation::Initialize();
    for (unsigned int i = 0; i < kControllers; ++i) {
        TLSIController controller;
        controller.setControllerInformation(eCtrlNum, std::to_string(i));
        controller.setControllerInformation(eCtrlType, "SAS1064");
        for (unsigned int j = 0; j < drivesPerController; ++j)
            controller.setPhysicalInformation({{ePhysDeviceType, "14"},
                                               {ePhysBus, "0"},
                                               {ePhysTargetID, std::to_string(j)},
                                               {ePhysSlotID, std::to_string(j)},
                                               {ePhysFirmwareRevision, "S40F"}});
        TLSIInformation::GetInstance()->setControllers(&controller);
    }
    TLSIInformation::SetControllerType(eLsi1064);
}

void publishAssociations(benchmark::State& state, const std::string& associationClass) {
    static const TCIMSchema schema = TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    const unsigned int drives = static_cast<unsigned int>(state.range(0));
    fillStore(drives);
    TLSIControllerPluginCallbacks plugin;
    plugin.CreateAssociations();

    for (auto _ : state) {
        // A fresh repository holding the published instances, outside the measured time.
        state.PauseTiming();
        // Each pass gets its own repository, so references built by one pass are not counted in
        // the next.
        boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(schema);
        for (const char* name : {"ZORSG_LSISCSIProtocolController", "ZORSG_LSIDiskDrive",
                                 "ZORSG_LSIDiskFirmwareElement"}) {
            TLSIControllerPluginCallbacks::TClassList classes(
                1, repository->GetClass(name, TCIMContext()));
            plugin.buildCIMInstances(classes.begin(), repository, classes);
        }
        TLSIControllerPluginCallbacks::TClassList classes(
            1, repository->GetClass(associationClass, TCIMContext()));
        state.ResumeTiming();

        benchmark::DoNotOptimize(plugin.buildCIMReferences(classes, repository, associationClass));

        state.PauseTiming();
        // One link per drive is expected: 16 drives per controller make 8 * 16 = 128. An
        // incomplete publication is reported as an error instead of a time.
        if (repository->GetInstances(associationClass).size() != kControllers * drives)
            state.SkipWithError("not every drive was linked");
        // Released while the timer is stopped; left to the end of the loop body, the teardown
        // would count as publication time.
        repository.reset();
        state.ResumeTiming();
    }
    // N is the total number of drives, not the benchmark's argument: 128 drives per controller
    // give 1024.
    state.SetComplexityN(static_cast<int64_t>(kControllers * drives));
    TLSIInformation::ClearInstance();
}

void BM_ControllerToDriveAssociations(benchmark::State& state) {
    publishAssociations(state, "ZORSG_LSIProtocolControllerForPhysicalDisk");
}

void BM_DriveToFirmwareAssociations(benchmark::State& state) {
    publishAssociations(state, "ZORSG_LSIDiskFirmware");
}

BENCHMARK(BM_ControllerToDriveAssociations)
    ->RangeMultiplier(2)
    ->Range(16, 128)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_DriveToFirmwareAssociations)
    ->RangeMultiplier(2)
    ->Range(16, 128)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
