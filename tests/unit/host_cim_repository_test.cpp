// The class schema and the in-memory repository of the stand-in host.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"
#include "vyn/core_logger.h"

using namespace NZORVYN20;

namespace {

// Disk gets its two keys from Base, which makes inheritance visible in object paths. Firmware has
// a numeric key beside a string key, and Raw has none, so the path tests cover quoted, unquoted
// and missing keys.
const char* const kTinySchema = R"MOF(
// A device base, a device class, an element class and an association between them.
[Abstract]
class Base {
    [Key] string CreationClassName;
    [Key] string DeviceID;
};
class Disk : Base {
    uint8 State;
    uint64 Size;
    string Info[];
    sint32 Members[];
};
/* an element */
class Firmware {
    [Key] string Name;
    [Key] uint16 SoftwareElementState;
    string DeviceID;
};
class Raw {
    string Command;
};
[Association]
class DiskFirmware {
    [Key] Firmware REF Antecedent;
    [Key] Disk REF Dependent;
};
)MOF";

// Gives a test a new repository built from kTinySchema, so its commits and violations start at
// zero.
class HostRepository : public ::testing::Test {
  protected:
    void SetUp() override {
        // The logger is a shared instance, so entries left by an earlier test would upset the log
        // count compared in the refusal test.
        TRecordingLogger::Instance().Clear();
        repository = TCIMRepository::Create(TCIMSchema::ParseMOF(kTinySchema));
    }

    // The class must exist in kTinySchema: GetClass returns a null pointer for an unknown name and
    // the result is used unchecked. The new instance is not listed by the repository until it is
    // committed.
    boost::shared_ptr<ICIMInstance> Make(const std::string& className) {
        return repository->GetClass(className, TCIMContext())->CreateInstance(TCIMContext());
    }

    // Sets both inherited keys before the commit, so the object path is complete. Different ids
    // give disks that can be told apart.
    boost::shared_ptr<ICIMInstance> CommittedDisk(const std::string& id) {
        boost::shared_ptr<ICIMInstance> disk = Make("Disk");
        disk->SetProperty("CreationClassName", TCIMValue("Disk"), TCIMContext());
        disk->SetProperty("DeviceID", TCIMValue(id), TCIMContext());
        disk->Commit(TCIMContext());
        return disk;
    }

    boost::shared_ptr<TCIMRepository> repository;
};

}  // namespace

TEST(HostSchema, ParsesInheritanceKeysArraysAndReferences) {
    TCIMSchema schema = TCIMSchema::ParseMOF(kTinySchema);
    const TSchemaClass* disk = schema.FindClass("Disk");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->superClass, "Base");
    // Two properties come from Base and four from Disk itself: State, Size, Info and Members.
    ASSERT_EQ(disk->properties.size(), 6u);
    EXPECT_EQ(disk->properties[0].name, "CreationClassName");  // inherited ones first
    // The key flag is inherited, since Disk declares no key of its own.
    EXPECT_TRUE(disk->FindProperty("DeviceID")->isKey);
    EXPECT_FALSE(disk->FindProperty("State")->isKey);
    // The type of an array property is its element type, and isArray is kept apart from it:
    // string[] is eCIMTypeString with the flag set.
    EXPECT_EQ(disk->FindProperty("Info")->type, eCIMTypeString);
    EXPECT_TRUE(disk->FindProperty("Info")->isArray);
    EXPECT_EQ(disk->FindProperty("Members")->type, eCIMTypeSInt32);

    const TSchemaClass* association = schema.FindClass("DiskFirmware");
    ASSERT_NE(association, nullptr);
    EXPECT_TRUE(association->isAssociation);
    // A REF property has the type reference, and the class it points to is stored by name in
    // refClass.
    EXPECT_EQ(association->FindProperty("Dependent")->type, eCIMTypeReference);
    EXPECT_EQ(association->FindProperty("Dependent")->refClass, "Disk");
    EXPECT_TRUE(association->FindProperty("Antecedent")->isKey);
    EXPECT_EQ(schema.FindClass("Nothing"), nullptr);
}

// Child redeclares Note and ID and adds Extra. The redeclared ones keep the positions they have in
// Base, so Child has three properties, not five, in the order ID, Note, Extra.
TEST(HostSchema, SubclassNarrowsInheritedPropertiesInTheirPlace) {
    TCIMSchema schema = TCIMSchema::ParseMOF(
        "class Base { [Key] string ID; string Note; };\n"
        "class Child : Base { uint32 Note; string Extra; string ID; };\n"
        "class Grandchild : Child { string Extra[]; };");
    const TSchemaClass* child = schema.FindClass("Child");
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->properties.size(), 3u);
    EXPECT_EQ(child->properties[0].name, "ID");
    EXPECT_TRUE(child->properties[0].isKey);  // a key stays a key
    EXPECT_EQ(child->properties[1].name, "Note");
    EXPECT_EQ(child->properties[1].type, eCIMTypeUInt32);
    EXPECT_EQ(child->properties[2].name, "Extra");
    const TSchemaClass* grandchild = schema.FindClass("Grandchild");
    ASSERT_NE(grandchild, nullptr);
    ASSERT_EQ(grandchild->properties.size(), 3u);
    // Grandchild does not mention Note, so it must see the uint32 version from Child and not the
    // string version from Base.
    EXPECT_EQ(grandchild->properties[1].type, eCIMTypeUInt32);
    EXPECT_TRUE(grandchild->properties[2].isArray);
    // Narrowing in a subclass must leave the superclass as it was declared.
    EXPECT_EQ(schema.FindClass("Base")->properties[1].type, eCIMTypeString);
}

// A line of inheritance shares one list of properties, each class seeing its first entries, so
// that a deep chain costs no more than its declarations; siblings and narrowing classes see their
// own.
TEST(HostSchema, LineOfInheritanceSharesItsProperties) {
    std::string text = "class C0 { [Key] string ID; };\n";
    // C0 holds ID and each later class adds one property, so the last class sees 4000. Copying the
    // full list for each class would mean 1 + 2 + ... + 4000, about eight million entries.
    const int depth = 4000;
    for (int c = 1; c < depth; ++c)
        text += "class C" + std::to_string(c) + " : C" + std::to_string(c - 1) + " { uint32 P" +
                std::to_string(c) + "; };\n";
    // Two classes that cannot use the main line's list as it stands: Sibling branches off at C1,
    // where C2 already continues, and Narrow changes the type of an inherited property.
    text += "class Sibling : C1 { string Own; };\nclass Narrow : C2 { string P1; };\n";
    TCIMSchema schema = TCIMSchema::ParseMOF(text);
    const TSchemaClass* first = schema.FindClass("C1");
    const TSchemaClass* last = schema.FindClass("C" + std::to_string(depth - 1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->properties.size(), static_cast<size_t>(depth));
    // Equal addresses, not just equal contents, prove that both classes read the same list.
    EXPECT_EQ(&last->properties[0], &first->properties[0]);
    // C1 sees ID and P1, although the list it shares goes on to hold thousands of entries.
    EXPECT_EQ(first->properties.size(), 2u);
    EXPECT_EQ(first->FindProperty("P2"), nullptr);  // a subclass's property is not its own
    EXPECT_TRUE(last->FindProperty("ID")->isKey);

    const TSchemaClass* sibling = schema.FindClass("Sibling");
    // ID and P1 are inherited and Own follows them. Own has the same index, 2, as P2 has in C2, so
    // the two classes must not write to one list.
    ASSERT_EQ(sibling->properties.size(), 3u);
    EXPECT_EQ(sibling->properties[2].name, "Own");
    EXPECT_EQ(sibling->FindProperty("P2"), nullptr);
    // Adding Own to Sibling must not have overwritten the entry of C2 at that index.
    EXPECT_EQ(schema.FindClass("C2")->properties[2].name, "P2");
    const TSchemaClass* narrow = schema.FindClass("Narrow");
    EXPECT_EQ(narrow->FindProperty("P1")->type, eCIMTypeString);
    // The string type that Narrow gives P1 must not show through in C2, its superclass.
    EXPECT_EQ(schema.FindClass("C2")->FindProperty("P1")->type, eCIMTypeUInt32);
}

// Classes that cannot share (each narrowing what it inherits) copy at most a bounded number of
// properties in all; past it the schema is refused.
TEST(HostSchema, CopyingBeyondTheBoundIsRefused) {
    // C0 has 2001 properties. Each of the 999 subclasses redeclares ID and so needs a list of its
    // own; at about 2000 inherited entries apiece that comes to nearly two million copies, well
    // past 1048576.
    std::string text = "class C0 { [Key] string ID; ";
    for (int p = 0; p < 2000; ++p) text += "uint32 P" + std::to_string(p) + "; ";
    text += "};\n";
    for (int c = 1; c < 1000; ++c)
        text +=
            "class C" + std::to_string(c) + " : C" + std::to_string(c - 1) + " { string ID; };\n";
    try {
        TCIMSchema::ParseMOF(text);
        FAIL() << "read";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("copies more than 1048576 inherited properties"),
                  std::string::npos)
            << error.what();
    }
}

TEST(HostSchema, SyntaxErrorsNameTheirLine) {
    struct TCase {
        const char* text;
        const char* message;
    };
    const TCase cases[] = {
        {"class A {\n  string X\n};", "line 3"},
        {"class A {\n  strang X;\n};", "line 2: unknown type strang"},
        {"class A : Missing {\n};", "line 1: superclass Missing is not declared"},
        {"class A {\n string X;\n string X;\n};", "line 3: property X is declared twice"},
        {"class A { string X; };\nclass B : A {\n uint8 X;\n uint8 X;\n};",
         "line 4: property X is declared twice"},
        {"class A {\n};\nclass A {\n};", "line 3: class A is declared twice"},
        {"class A {\n [Key] B REF X;\n};", "refers to the undeclared class B"},
        {"/* open comment\nclass A {};", "line 1: comment is not closed"},
        // a character outside the notation is named before an earlier syntax error
        {"class A {\n  string X\n};\n@", "line 4: unexpected character '@'"},
        {"class A {\n  string X;\n  string \"Y;\n};", "line 3: string is not closed"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            TCIMSchema::ParseMOF(c.text);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(HostSchema, ReadsQualifierDeclarationsAndQualifierValues) {
    const TCIMSchema schema = TCIMSchema::ParseMOF(
        "Qualifier Key : boolean = false, Scope(property, reference), "
        "Flavor(DisableOverride, ToSubclass);\n"
        "Qualifier Override : string = null, Scope(property, reference, method), "
        "Flavor(EnableOverride, Restricted);\n"
        "Qualifier ValueMap : string[], Scope(property);\n"
        "[Abstract, Description(\"a \" \"base\")] class A {\n"
        "  [key, ValueMap{\"1\", \"2\"}] uint8 X;\n};\n"
        "class B : A { [Override(\"X\"), Abstract(false)] uint8 X; };");
    const std::vector<TQualifierDeclaration>& declarations = schema.GetQualifierDeclarations();
    ASSERT_EQ(declarations.size(), 3u);
    EXPECT_EQ(declarations[0].type, eCIMTypeBoolean);
    // Boolean values are stored as upper-case text, so the false written in the declaration is
    // read back as "FALSE".
    EXPECT_EQ(declarations[0].values, std::vector<std::string>{"FALSE"});
    // DisableOverride clears overridable, and ToSubclass on the next line sets toSubclass.
    EXPECT_FALSE(declarations[0].overridable);
    EXPECT_TRUE(declarations[0].toSubclass);
    EXPECT_EQ(declarations[0].scopes, (std::vector<std::string>{"property", "reference"}));
    // A default of null is recorded by a flag of its own. The Restricted flavor is what makes
    // toSubclass false here.
    EXPECT_TRUE(declarations[1].isNull);
    EXPECT_FALSE(declarations[1].toSubclass);
    EXPECT_TRUE(declarations[2].isArray);

    const TSchemaClass& base = *schema.FindClass("A");
    EXPECT_TRUE(base.isAbstract);
    // Abstract and Description are both kept as qualifiers, even though Abstract also sets
    // isAbstract.
    ASSERT_EQ(base.qualifiers.size(), 2u);
    EXPECT_EQ(base.qualifiers[1].type, eCIMTypeString);  // undeclared: typed by its value
    // Adjacent string literals are joined into one value, as in C++: "a " and "base" give "a
    // base".
    EXPECT_EQ(base.qualifiers[1].values, std::vector<std::string>{"a base"});
    const TSchemaProperty& x = base.properties[0];
    // The text says "key" in lower case, so qualifier names are matched without regard to case.
    // The name check below shows the spelling of the declaration being kept.
    EXPECT_TRUE(x.isKey);
    ASSERT_EQ(x.qualifiers.size(), 2u);
    EXPECT_EQ(x.qualifiers[0].name, "Key");  // spelled as declared
    EXPECT_EQ(x.qualifiers[1].values, (std::vector<std::string>{"1", "2"}));
    const TSchemaClass& derived = *schema.FindClass("B");
    // Abstract(false) carries an explicit value, so the mere presence of the qualifier must not
    // make the class abstract.
    EXPECT_FALSE(derived.isAbstract);
    EXPECT_TRUE(derived.properties[0].isKey);  // a key stays a key
    EXPECT_EQ(derived.properties[0].qualifiers[0].values, std::vector<std::string>{"X"});

    // In order: a declaration without a scope, an unknown type, an unknown flavor, two names that
    // differ only in case, and a qualifier value whose parenthesis is not closed.
    for (const char* bad :
         {"Qualifier Q : boolean;", "Qualifier Q : nonsense, Scope(any);",
          "Qualifier Q : boolean, Scope(any), Flavor(Sticky);",
          "Qualifier Q : boolean, Scope(any);\nQualifier q : boolean, Scope(any);",
          "[Description(\"x\"] class A {};"}) {
        EXPECT_THROW(TCIMSchema::ParseMOF(bad), std::runtime_error) << bad;
    }
}

// Reads the real schema file and pins the key sets, because object paths are built from the keys.
// A class added to one of these lists must have exactly the keys of its group.
TEST(HostSchema, ProductSchemaDeclaresEveryClassWithItsKeys) {
    TCIMSchema schema = TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    const std::vector<std::string> devices = {
        "ZORSG_LSISCSIProtocolController", "ZORSG_LSILogicalDisk",    "ZORSG_LSIDiskDrive",
        "ZORSG_LSIIDEProtocolController",  "ZORSG_LSIIDELogicalDisk", "ZORSG_LSIIDEDiskDrive"};
    const std::vector<std::string> elements = {
        "ZORSG_LSIFirmwareElement", "ZORSG_LSIBIOSElement", "ZORSG_LSIDiskFirmwareElement",
        "ZORSG_LSIIDEFirmwareElement", "ZORSG_LSIIDEBIOSElement"};
    const std::vector<std::string> associations = {"ZORSG_LSIProtocolControllerForUnit",
                                                   "ZORSG_LSIProtocolControllerForPhysicalDisk",
                                                   "ZORSG_LSIControllerFirmwareElement",
                                                   "ZORSG_LSIControllerBIOSElement",
                                                   "ZORSG_LSIDiskFirmware",
                                                   "ZORSG_LSIIDEProtocolControllerForUnit",
                                                   "ZORSG_LSIIDEProtocolControllerForPhysicalDisk",
                                                   "ZORSG_LSIIDEControllerFirmwareElement",
                                                   "ZORSG_LSIIDEControllerBIOSElement"};
    // A missing class is reported here as well as giving an empty set. Otherwise it would pass for
    // a class without keys in the two checks that expect none.
    auto keysOf = [&](const std::string& name) {
        std::set<std::string> keys;
        const TSchemaClass* found = schema.FindClass(name);
        if (!found) {
            ADD_FAILURE() << name << " missing";
            return keys;
        }
        for (const TSchemaProperty& property : found->properties)
            if (property.isKey) keys.insert(property.name);
        return keys;
    };
    for (const std::string& name : devices)
        EXPECT_EQ(keysOf(name), (std::set<std::string>{"SystemCreationClassName", "SystemName",
                                                       "CreationClassName", "DeviceID"}))
            << name;
    for (const std::string& name : elements)
        EXPECT_EQ(keysOf(name),
                  (std::set<std::string>{"Name", "Version", "SoftwareElementState",
                                         "SoftwareElementID", "TargetOperatingSystem"}))
            << name;
    for (const std::string& name : associations) {
        EXPECT_EQ(keysOf(name), (std::set<std::string>{"Antecedent", "Dependent"})) << name;
        EXPECT_TRUE(schema.FindClass(name)->isAssociation) << name;
    }
    // These two classes declare no keys, so their instances cannot be told apart by object path.
    EXPECT_TRUE(keysOf("ZORSG_lsiRawData").empty());
    EXPECT_TRUE(keysOf("ZORSG_LSIEnclosureInformation").empty());

    // Types that differ between classes of the same name.
    EXPECT_EQ(schema.FindClass("ZORSG_LSIIDELogicalDisk")->FindProperty("PhysicalHardDisks")->type,
              eCIMTypeSInt32);
    // The same property name is a string here and sint32 in the IDE class. Values are refused on a
    // type mismatch, so code that fills both classes cannot use one value type for the two.
    EXPECT_EQ(schema.FindClass("ZORSG_LSILogicalDisk")->FindProperty("PhysicalHardDisks")->type,
              eCIMTypeString);
    EXPECT_EQ(schema.FindClass("ZORSG_LSIBIOSElement")->FindProperty("SoftwareElementState")->type,
              eCIMTypeUInt16);
    EXPECT_EQ(schema.FindClass("ZORSG_LSIDiskFirmwareElement")->FindProperty("DeviceID"), nullptr);
    EXPECT_EQ(schema.FindClass("ZORSG_LSIIDEFirmwareElement")->FindProperty("Manufacturer"),
              nullptr);
}

TEST_F(HostRepository, RefusedPropertiesAreNotStoredLoggedAndRecorded) {
    boost::shared_ptr<ICIMInstance> disk = Make("Disk");
    boost::shared_ptr<ICIMInstance> firmware = Make("Firmware");
    // Gives the firmware a key value before a reference to it is taken for the last case. This
    // accepted call must add no violation, or the counts below would not match.
    firmware->SetProperty("Name", TCIMValue("fw"), TCIMContext());
    struct TCase {
        const char* property;
        TCIMValue value;
        const char* problem;
    };
    // The order matters, as violations are compared with this table by index. Integers are not
    // converted even when the value would fit: 3u is a uint32 and is refused for uint8 and for
    // uint64 alike. For arrays both the declared element type and the elements themselves are
    // checked, so a sint32 array with "2" as its second element is refused.
    const TCase cases[] = {
        {"Colour", TCIMValue("red"), "not declared"},
        {"State", TCIMValue(3u), "value of type uint32 where uint8 is declared"},
        {"Size", TCIMValue(3u), "value of type uint32 where uint64 is declared"},
        {"Info", TCIMValue("one"), "value of type string where string[] is declared"},
        {"Members", TCIMValue(TCIMValue::TCIMType(eCIMTypeString), 0, {TCIMValue("1")}),
         "value of type string[] where sint32[] is declared"},
        {"Members",
         TCIMValue(TCIMValue::TCIMType(eCIMTypeSInt32), 0, {TCIMValue(1), TCIMValue("2")}),
         "array element of type string where sint32[] is declared"},
        {"State", TCIMValue(firmware->GetReference(TCIMContext())), "value of type reference"},
    };
    // SetProperty does not report a refusal to its caller here; it shows up in the violation list
    // and the log.
    for (const TCase& c : cases) disk->SetProperty(c.property, c.value, TCIMContext());

    // Every value in the table was refused, so the instance must still hold no properties.
    EXPECT_TRUE(boost::dynamic_pointer_cast<TCIMRepositoryInstance>(disk)->GetProperties().empty());
    const std::vector<TSchemaViolation>& violations = repository->GetViolations();
    ASSERT_EQ(violations.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < violations.size(); ++i) {
        SCOPED_TRACE(cases[i].problem);
        EXPECT_EQ(violations[i].className, "Disk");
        EXPECT_EQ(violations[i].property, cases[i].property);
        EXPECT_NE(violations[i].problem.find(cases[i].problem), std::string::npos)
            << violations[i].problem;
    }
    const std::vector<TLogEntry>& log = TRecordingLogger::Instance().Entries();
    // One log entry per violation, written at level 2 and naming the property as class.property.
    ASSERT_EQ(log.size(), violations.size());
    EXPECT_EQ(log[0].level, 2);
    EXPECT_NE(log[0].message.find("Disk.Colour"), std::string::npos);
}

TEST_F(HostRepository, ReferencesMustDesignateTheDeclaredClass) {
    boost::shared_ptr<ICIMInstance> disk = CommittedDisk("d1");
    boost::shared_ptr<ICIMInstance> firmware = Make("Firmware");
    firmware->SetProperty("Name", TCIMValue("fw"), TCIMContext());
    // The cast is needed because the property is declared uint16. A plain 3 is an int, and values
    // of another integer type are refused.
    firmware->SetProperty("SoftwareElementState", TCIMValue(static_cast<unsigned short>(3)),
                          TCIMContext());
    firmware->Commit(TCIMContext());

    // Puts a Disk reference into Antecedent, which is declared as a reference to Firmware. Being a
    // reference is not enough; the class it designates must match too.
    boost::shared_ptr<ICIMInstance> swapped = Make("DiskFirmware");
    TCIMReference diskReference = disk->GetReference(TCIMContext());
    swapped->SetProperty("Antecedent", TCIMValue(diskReference), TCIMContext());
    ASSERT_EQ(repository->GetViolations().size(), 1u);
    EXPECT_EQ(repository->GetViolations()[0].problem,
              "reference to Disk where reference to Firmware is declared");

    boost::shared_ptr<ICIMInstance> association = Make("DiskFirmware");
    TCIMReference firmwareReference = firmware->GetReference(TCIMContext());
    association->SetProperty("Dependent", TCIMValue(diskReference), TCIMContext());
    association->SetProperty("Antecedent", TCIMValue(firmwareReference), TCIMContext());
    association->Commit(TCIMContext());
    // Still the one violation from the swapped reference, so both correct references were
    // accepted.
    EXPECT_EQ(repository->GetViolations().size(), 1u);

    // A reference prints exactly as the path of the instance it designates.
    const std::string diskPath =
        boost::dynamic_pointer_cast<TCIMRepositoryInstance>(disk)->GetObjectPath();
    // The path is the class name, a dot and the keys with their values. The non-key properties of
    // an instance do not appear in it.
    EXPECT_EQ(diskPath, "Disk.CreationClassName=\"Disk\",DeviceID=\"d1\"");
    boost::shared_ptr<ICIMProperty> dependent =
        association->GetProperty("Dependent", TCIMContext());
    ASSERT_TRUE(dependent);
    // Goes from the stored property back to a path, which shows that the association leads to the
    // committed disk.
    EXPECT_EQ(dependent->GetValue(TCIMContext()).GetReference().ToObjectPath(), diskPath);
    // String keys are quoted and numeric keys are not.
    EXPECT_EQ(boost::dynamic_pointer_cast<TCIMRepositoryInstance>(firmware)->GetObjectPath(),
              "Firmware.Name=\"fw\",SoftwareElementState=3");
}

TEST_F(HostRepository, NullValuesAndResetsAreAcceptedAndOrderIsKept) {
    boost::shared_ptr<ICIMInstance> disk = Make("Disk");
    disk->SetProperty("State", TCIMValue(static_cast<unsigned char>(1)), TCIMContext());
    // A null value carries no string[] type, yet it is accepted for Info: the type check does not
    // apply to null.
    disk->SetProperty("Info", TCIMValue(), TCIMContext());
    disk->SetProperty("DeviceID", TCIMValue("d"), TCIMContext());
    // Setting State again replaces its value where it stands. The instance ends with three
    // properties, not four, and State stays first with the value 2.
    disk->SetProperty("State", TCIMValue(static_cast<unsigned char>(2)), TCIMContext());
    EXPECT_TRUE(repository->GetViolations().empty());

    const std::vector<std::pair<std::string, TCIMValue> >& properties =
        boost::dynamic_pointer_cast<TCIMRepositoryInstance>(disk)->GetProperties();
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(properties[0].first, "State");
    EXPECT_EQ(static_cast<unsigned int>(properties[0].second), 2u);
    // A property set to null is still listed, unlike one that was never set.
    EXPECT_TRUE(properties[1].second.IsNull());
    // Size is declared but was never set, so the result is a null pointer and must be tested
    // before use.
    EXPECT_FALSE(disk->GetProperty("Size", TCIMContext()));
    // Keys that were never set are left out of the path.
    EXPECT_EQ(boost::dynamic_pointer_cast<TCIMRepositoryInstance>(disk)->GetObjectPath(),
              "Disk.DeviceID=\"d\"");
    // A class without keys has a path of just its name, with no dot after it.
    EXPECT_EQ(boost::dynamic_pointer_cast<TCIMRepositoryInstance>(Make("Raw"))->GetObjectPath(),
              "Raw");
}

TEST_F(HostRepository, CommitsEnumerationAndRequestsDroppingEarlierInstances) {
    // Kept alive to the end of the test but never committed, so it must not be counted in any of
    // the checks below.
    boost::shared_ptr<ICIMInstance> uncommitted = Make("Disk");
    // The number of commits so far serves as a bookmark: CommittedSince(mark) returns what was
    // committed after this point.
    const size_t mark = repository->CommitCount();
    boost::shared_ptr<ICIMInstance> first = CommittedDisk("d1");
    CommittedDisk("d2");
    first->Commit(TCIMContext());  // a repeat is ignored
    ASSERT_EQ(repository->CommittedSince(mark).size(), 2u);
    EXPECT_EQ(repository->CommittedSince(mark)[0].instance, first);
    // A position past the end, here 99 with two commits, gives an empty list and not an error.
    EXPECT_EQ(repository->CommittedSince(99).size(), 0u);

    std::vector<boost::shared_ptr<ICIMInstance> > seen;
    repository->GetClass("Disk", TCIMContext())
        ->EnumerateInstances(TAddToVectorCallback<ICIMInstance>(seen), 1, TCIMContext());
    // Enumeration delivers the two committed disks in commit order and leaves out the uncommitted
    // one.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], first);

    int calls = 0;
    repository->GetClass("Disk", TCIMContext())
        ->EnumerateInstances(
            [&](boost::shared_ptr<ICIMInstance>) {
                // Returning false tells the enumeration to stop, so the second disk is never
                // delivered and the count stays at 1.
                ++calls;
                return false;
            },
            1, TCIMContext());
    EXPECT_EQ(calls, 1);

    // A request drops the earlier instances of the classes it names and no others, so the disks
    // survive a request for Firmware.
    repository->BeginRequest({"Firmware"});
    EXPECT_EQ(repository->GetInstances("Disk").size(), 2u);
    repository->BeginRequest({"Disk"});
    EXPECT_TRUE(repository->GetInstances("Disk").empty());
    EXPECT_EQ(repository->CommittedSince(mark).size(), 2u);  // the history stays
    // An unknown class gives a null pointer and no exception, so callers have to check for it.
    EXPECT_FALSE(repository->GetClass("Unknown", TCIMContext()));
}
