// What one served drive costs: an EnumerateInstances answer of 8 controllers x 64 drives as the
// server writes it (each answer written anew, and repeated over the same cached inventory), against
// the one-shot tool's JSON writer on the same instances. Items are instances: items_per_second
// gives the cost of one.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cim_operations.h"
#include "inventory/lsi_information.h"
#include "json_printer.h"
#include "plugin/lsi_controller_plugin.h"
#include "support/plugin_classes.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"

namespace {

using namespace NZORVYN20;

// Times two writers over the same 8 * 64 = 512 published drives. PublishedDrives fills the shared
// store and publishes it into a repository, Drives keeps that repository and its instances for the
// rest of the process, and ServedDrives copies their class names, paths and properties into a
// group inventory. BM_JsonWriter prints the repository instances directly, while Enumerate answers
// an XML request from the inventory, with or without a memo. All of this preparation happens
// before the timed loops.
const unsigned kControllers = 8, kDrivesPerController = 64;

// The schema is loaded on the first call and then lives until the process ends, so the repository
// and the operation context can both refer to it.
const TCIMSchema& Schema() {
    static const TCIMSchema schema = TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    return schema;
}

// The drives as a cfggen DISPLAY report gives them, published into a repository.
boost::shared_ptr<TCIMRepository> PublishedDrives() {
    // The store is shared by the whole process, so it is emptied before filling and again once the
    // drives are published.
    TLSIInformation::ClearInstance();
    TLSIInformation::Initialize();
    for (unsigned i = 0; i < kControllers; ++i) {
        TLSIController controller;
        controller.setControllerInformation(eCtrlNum, std::to_string(i));
        controller.setControllerInformation(eCtrlType, "SAS1064");
        // Target and slot numbers repeat on every controller, but the serial number uses i * 100 +
        // j and stays distinct: controller 0 ends at 63 and controller 1 starts at 100. This holds
        // only while there are at most 100 drives per controller.
        for (unsigned j = 0; j < kDrivesPerController; ++j)
            controller.setPhysicalInformation(
                {{ePhysDeviceType, "14"},
                 {ePhysBus, "0"},
                 {ePhysTargetID, std::to_string(j)},
                 {ePhysSlotID, std::to_string(j)},
                 {ePhysEnclosureNum, "1"},
                 {ePhysConnectorID, "0"},
                 {ePhysState, "Online (ONL)"},
                 {ePhysMaxMediaSize, "70007/143374744"},
                 {ePhysModelString, "IBM-ESXS"},
                 {ePhysModelNumber, "ST973401SS"},
                 {ePhysFirmwareRevision, "B512"},
                 {ePhysFruCru, "26K5777"},
                 {ePhysPartNumber, "26K5776"},
                 {ePhysSerialNo, "3LB" + std::to_string(i * 100 + j) + "X0009728B1PA"},
                 {ePhysDriveType, "SAS_HDD"},
                 {ePhysProtocol, "SAS"}});
        TLSIInformation::GetInstance()->setControllers(&controller);
    }
    // Set after the controllers are stored and before the plugin builds the instances.
    TLSIInformation::SetControllerType(eLsi1064);
    boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(Schema());
    TLSIControllerPluginCallbacks plugin;
    TLSIControllerPluginCallbacks::TClassList classes(
        1, repository->GetClass("ZORSG_LSIDiskDrive", TCIMContext()));
    plugin.buildCIMInstances(classes.begin(), repository, classes);
    TLSIInformation::ClearInstance();
    return repository;
}

// Both statics are built on the first call, whichever benchmark makes it, so later calls and
// repeated runs reuse the same 512 instances.
const std::vector<boost::shared_ptr<TCIMRepositoryInstance> >& Drives() {
    static const boost::shared_ptr<TCIMRepository> repository = PublishedDrives();
    static const std::vector<boost::shared_ptr<TCIMRepositoryInstance> > drives =
        repository->GetInstances("ZORSG_LSIDiskDrive");
    return drives;
}

// The same drives as the server holds them.
TGroupInventoryPtr ServedDrives() {
    boost::shared_ptr<TGroupInventory> inventory = boost::make_shared<TGroupInventory>();
    for (const boost::shared_ptr<TCIMRepositoryInstance>& drive : Drives()) {
        TServedInstance served;
        served.className = drive->GetClassName();
        served.path = drive->GetReference(TCIMContext());
        served.properties = drive->GetProperties();
        // The local is moved into the list, so the properties just gathered are not copied a
        // second time.
        inventory->instances.push_back(std::move(served));
    }
    return inventory;
}

void BM_JsonWriter(benchmark::State& state) {
    const std::vector<boost::shared_ptr<TCIMRepositoryInstance> >& drives = Drives();
    TRequestOutcome outcome;
    outcome.classes = {"ZORSG_LSIDiskDrive"};
    const std::vector<TLogEntry> log;
    const std::vector<TSchemaViolation> violations;
    const std::vector<TRunFailure> failures;
    for (auto _ : state) {
        // A new stream and writer for each iteration, so every pass produces one complete document
        // from Begin to End.
        std::ostringstream text;
        TJSONWriter writer(text);
        writer.Begin(TPluginIdentity());
        writer.BeginRequest(outcome);
        for (const boost::shared_ptr<TCIMRepositoryInstance>& drive : drives)
            writer.Instance(*drive);
        writer.EndRequest();
        writer.End(TReportEnd{log, violations, failures});
        // str() returns a copy of the text, so the measured time includes that copy.
        benchmark::DoNotOptimize(text.str().size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * drives.size()));
}

// With memo set, the context points to one TAnswerMemo that lasts for the whole timed loop, so an
// answer kept by one iteration is available to the next. Without it the context keeps its default.
void Enumerate(benchmark::State& state, bool memo) {
    const TGroupInventoryPtr inventory = ServedDrives();
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">"
        "<MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL "
        "NAME=\"EnumerateInstances\"><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE "
        "NAME=\"cimv2\"/></LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"ClassName\"><CLASSNAME "
        "NAME=\"ZORSG_LSIDiskDrive\"/></IPARAMVALUE></IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>";
    const TGroupInventoryPtr none = boost::make_shared<TGroupInventory>();
    TAnswerMemo answers;
    ServeLsiClasses();
    // The lambda gives the drives to the SCSI and SAS group and an empty inventory to any other.
    // It captures locals by reference, so the context must not be used after this function
    // returns.
    TOperationContext context(
        &Schema(), [&](EInventoryGroup group) { return group == kScsiSasGroup ? inventory : none; },
        "localhost");
    if (memo) context.memo = &answers;
    TCimAnswerSummary summary;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AnswerCimRequest(body, context, &summary).size());
        // The summary must count all 512 drives; a short answer would otherwise look like a fast
        // one.
        if (summary.instances != static_cast<long>(inventory->instances.size()))
            state.SkipWithError("not every drive was answered");
    }
    // Items are iterations times 512, the same unit as in BM_JsonWriter, which makes the two rates
    // comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inventory->instances.size()));
}

void BM_EnumerateInstancesWritten(benchmark::State& state) { Enumerate(state, false); }
void BM_EnumerateInstancesRepeated(benchmark::State& state) { Enumerate(state, true); }

BENCHMARK(BM_JsonWriter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnumerateInstancesWritten)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnumerateInstancesRepeated)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
