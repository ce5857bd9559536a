// The table of published classes held against the MOF schema: every class of the schema's
// ZORSG_ set has one row of the schema's kind, with a builder of that kind, and the key form of
// every instance class sets exactly the schema's key properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "plugin/lsi_controller_plugin.h"
#include "publish/published_classes.h"
#include "support/publication_fixture.h"

using namespace NZORVYN20;

namespace {

class PublishedClassesTest : public PublicationTest {};

TEST_F(PublishedClassesTest, EverySchemaClassHasOneRowOfItsKind) {
    const TCIMSchema schema = TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    std::set<std::string> schemaClasses;
    for (const TSchemaClass& schemaClass : schema.GetClasses())
        if (schemaClass.name.compare(0, 6, "ZORSG_") == 0) schemaClasses.insert(schemaClass.name);

    std::set<std::string> rows;
    for (const TPublishedClass& row : PublishedClasses()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(rows.insert(row.name).second) << "two rows";
        const TSchemaClass* schemaClass = schema.FindClass(row.name);
        ASSERT_NE(nullptr, schemaClass);
        EXPECT_EQ(schemaClass->isAssociation, row.kind == eAssociationClass);
        EXPECT_EQ(row.kind == eInstanceClass, row.builder.instances != nullptr);
        EXPECT_EQ(row.kind == eAssociationClass, row.builder.associations != nullptr);
        EXPECT_EQ(&row, FindPublishedClass(row.name));
    }
    EXPECT_EQ(schemaClasses, rows);
    EXPECT_EQ(nullptr, FindPublishedClass("ZORSG_LSIDiskdrive"));  // names compare exactly
}

TEST_F(PublishedClassesTest, EachGroupRefreshesAtItsFirstClassAndAtItsDiskLinks) {
    const std::vector<std::string> expected = {
        "ZORSG_lsiRawData", "ZORSG_LSIProtocolControllerForPhysicalDisk",
        "ZORSG_LSIIDEProtocolController", "ZORSG_LSIIDEProtocolControllerForPhysicalDisk"};
    std::vector<std::string> refreshing;
    for (const TPublishedClass& row : PublishedClasses())
        if (row.refreshes) refreshing.push_back(row.name);
    EXPECT_EQ(expected, refreshing);
}

TEST_F(PublishedClassesTest, KeyFormsSetTheSchemaKeys) {
    for (const TPublishedClass& row : PublishedClasses()) {
        if (row.kind != eInstanceClass) continue;
        SCOPED_TRACE(row.name);
        std::set<std::string> keys;
        for (const TSchemaProperty& property :
             fRepository->GetSchema().FindClass(row.name)->properties)
            if (property.isKey) keys.insert(property.name);
        // A class without a key form of its own has no keys: its path is its name.
        if (!row.keys) {
            EXPECT_TRUE(keys.empty());
            continue;
        }
        TLSIControllerPluginCallbacks::TClassList classes(1, Class(row.name));
        boost::shared_ptr<ICIMInstance> instance;
        fPlugin->prepareCIMInstances(classes, instance, 1, 0, "1.0", " BIOS");
        ASSERT_TRUE(instance);
        std::set<std::string> set;
        for (const auto& property :
             dynamic_cast<TCIMRepositoryInstance&>(*instance).GetProperties())
            if (keys.count(property.first)) set.insert(property.first);
        EXPECT_EQ(keys, set);
    }
}

}  // namespace

// The host learns the table through the plug-in's query: every row once, in its group, in the
// table's order, with its refresh; and the utilities the collection runs.
TEST_F(PublishedClassesTest, TheQueryAnswersTheTableAndTheUtilities) {
    const std::vector<TPluginClassGroup> groups = LSIClassGroups();
    ASSERT_EQ(2u, groups.size());
    std::vector<std::string> answered, table;
    for (size_t group = 0; group < groups.size(); ++group)
        for (const TPluginClass& answer : groups[group].classes) {
            const TPublishedClass* row = FindPublishedClass(answer.name);
            ASSERT_NE(nullptr, row) << answer.name;
            EXPECT_EQ(kClassGroups[group], row->group) << answer.name;
            EXPECT_EQ(row->refreshes, answer.refreshes) << answer.name;
            answered.push_back(answer.name);
        }
    for (const TPublishedClass& row : PublishedClasses()) table.push_back(row.name);
    EXPECT_EQ(table, answered);

    const TPluginPrograms programs = LSIPrograms();
    EXPECT_EQ("lsicontroller/", programs.directory);
    EXPECT_EQ((std::vector<std::string>{"cfggen", "sas2ircu", "sas3ircu", "cfg1030", "hyperlin"}),
              programs.names);
}
