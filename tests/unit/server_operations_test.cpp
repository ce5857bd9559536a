// The intrinsic operations on a small made-up inventory: matching of instance names, property
// filters, association walks, and the error answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <map>
#include <pugixml.hpp>

#include "cim_operations.h"
#include "interop_inventory.h"
#include "support/cimxml_namespace.h"
#include "support/plugin_classes.h"
#include "support/served_instances.h"

using namespace NZORVYN20;

namespace {

// Holds the four keys a drive is found by; DriveName() below writes the same four as XML, in
// another order and case. Only DeviceID differs between drives.
TCIMReference Drive(const std::string& id) {
    return Path("ZORSG_LSIDiskDrive", {{"SystemCreationClassName", TCIMValue("ZOR")},
                                       {"SystemName", TCIMValue("LOCALHOST")},
                                       {"CreationClassName", TCIMValue("ZORSG_LSIDiskDrive")},
                                       {"DeviceID", TCIMValue(id)}});
}

// Two of the five keys are uint16, so a client's name is matched against them by number and not by
// text.
TCIMReference Firmware(const std::string& version) {
    return Path("ZORSG_LSIDiskFirmwareElement",
                {{"Name", TCIMValue("disk fw")},
                 {"Version", TCIMValue(version)},
                 {"SoftwareElementState", TCIMValue(static_cast<unsigned short>(3))},
                 {"SoftwareElementID", TCIMValue("fw1")},
                 {"TargetOperatingSystem", TCIMValue(static_cast<unsigned short>(58))}});
}

// Only the two reference keys are given: the firmware is the Antecedent and the drive the
// Dependent. The results of the role filters in the association walks depend on this direction.
TServedInstance Link(const TCIMReference& firmware, const TCIMReference& drive) {
    const TCIMReference path = Path("ZORSG_LSIDiskFirmware", {{"Antecedent", TCIMValue(firmware)},
                                                              {"Dependent", TCIMValue(drive)}});
    return Instance(path);
}

// Each request goes through Answer(), which builds a body, has it answered in a fresh Context()
// and parses the text into fDocument. A test may change fScsi, fNow, fClient or fMemo between
// requests, and the next request sees the change. The schemas, the open enumerations and fFetched
// last for the whole test.
class ServerOperations : public ::testing::Test {
  protected:
    ServerOperations()
        : fSchema(TCIMSchema::LoadFile(LSI_SCHEMA_PATH)),
          fInteropSchema(TCIMSchema::LoadFile(LSI_INTEROP_SCHEMA_PATH)),
          fEnumerations([this] { return fNow; }) {
        ServeLsiClasses();
        TGroupInventory scsi;
        // Two drives, two firmware elements and three links: D1 is linked to B512 and C1, D2 to C1
        // alone. So a walk from D1 finds 2, CIM_Dependency lists 3, and B512 with D2 is a name
        // that no link has. D2's Bus is NULL, and the two raw-data instances have no keys.
        scsi.instances = {
            Instance(Drive("D1"),
                     {{"Bus", TCIMValue(0u)},
                      {"ModelNumber", TCIMValue("M & <1>")},
                      {"OtherIdentifyingInfo", TCIMValue(TCIMValue::TCIMType(eCIMTypeString), 0,
                                                         {TCIMValue("a"), TCIMValue("b")})}}),
            Instance(Drive("D2"), {{"Bus", TCIMValue()}}),
            Instance(Firmware("B512")),
            Instance(Firmware("C1")),
            Link(Firmware("B512"), Drive("D1")),
            Link(Firmware("C1"), Drive("D1")),
            Link(Firmware("C1"), Drive("D2")),
            Instance(Path("ZORSG_lsiRawData", {}), {{"Command", TCIMValue("cfggen 0 LIST")}}),
            Instance(Path("ZORSG_lsiRawData", {}), {{"Command", TCIMValue("cfggen 1 LIST")}}),
        };
        fScsi = boost::make_shared<TGroupInventory>(scsi);
        TGroupInventory ide;
        // There are no MegaIDE instances, only a class that failed. Enumerating that class, or a
        // superclass of it, then has to end in an error and not in a short list.
        ide.failures["ZORSG_LSIIDEBIOSElement"] = "status 2: the plug-in threw";
        fIde = boost::make_shared<TGroupInventory>(ide);
    }

    // The answer's document, and the IRETURNVALUE or ERROR it holds.
    pugi::xml_node Answer(const std::string& method, const std::string& parameters,
                          const std::string& nameSpace = "root/cimv2") {
        // The nodes returned from here point into fDocument, which the next call loads anew.
        // Whatever is still needed after another Answer() has to be copied out first, as text or
        // strings.
        const std::string namespaces = NamespaceElements(nameSpace);
        fText = AnswerCimRequest(Body(method, namespaces, parameters), Context(), &fSummary);
        EXPECT_EQ(fText.compare(0, 5, "<?xml"), 0);
        EXPECT_TRUE(fDocument.load_string(fText.c_str())) << fText;
        // A missing element gives pugixml's null node, whose child() is null again, so an answer
        // of the wrong shape shows up in the checks and not as a crash.
        const pugi::xml_node response =
            fDocument.child("CIM").child("MESSAGE").child("SIMPLERSP").child("IMETHODRESPONSE");
        EXPECT_EQ(std::string(response.attribute("NAME").value()), method);
        // ERROR goes first. An answer with neither element gives a null node, which ErrorCode()
        // reads as 0, no error.
        return response.child("ERROR") ? response.child("ERROR") : response.child("IRETURNVALUE");
    }
    static std::string Body(const std::string& method, const std::string& namespaces,
                            const std::string& parameters) {
        // Names and parameters are put in as they come, without escaping, so callers have to pass
        // valid XML. The namespace elements come ready-made, which lets the HTTP test build a body
        // without sending it through Answer().
        return "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE "
               "ID=\"9\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL NAME=\"" +
               method + "\"><LOCALNAMESPACEPATH>" + namespaces + "</LOCALNAMESPACEPATH>" +
               parameters + "</IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>";
    }
    // Made anew for each request, so it picks up the members as they are at that moment.
    // fEnumerations is passed by address and keeps open contexts from one request to the next.
    TOperationContext Context() {
        TOperationContext context(
            &fSchema,
            [this](EInventoryGroup group) {
                // Leaves a trace of each group asked for; an empty fFetched afterwards proves that
                // the answers so far needed no collection.
                fFetched.push_back(group);
                return group == kScsiSasGroup ? fScsi : fIde;
            },
            "here:5988");
        context.interopSchema = &fInteropSchema;
        // The version goes in as 9.9 and comes out of the object manager's description as 9.9.0.
        context.interop = MakeInteropInventory(TInteropIdentity{"9.9", "box", false});
        context.enumerations = &fEnumerations;
        context.client = fClient;
        context.memo = fMemo;
        return context;
    }
    static int ErrorCode(const pugi::xml_node& node) {
        // Anything but an ERROR element counts as 0, a null node included, so a test that expects
        // results has to check them as well.
        return std::string(node.name()) == "ERROR" ? node.attribute("CODE").as_int() : 0;
    }
    // Counts direct children of exactly that name, so PROPERTY leaves out PROPERTY.ARRAY and
    // PROPERTY.REFERENCE.
    static size_t Count(const pugi::xml_node& node, const char* child) {
        size_t count = 0;
        for (pugi::xml_node found = node.child(child); found; found = found.next_sibling(child))
            ++count;
        return count;
    }

    TCIMSchema fSchema, fInteropSchema;
    // Stands still until a test moves it. fEnumerations reads it through a lambda at each use, so
    // time-outs run on this clock. It is declared before its reader and so outlives it.
    std::chrono::steady_clock::time_point fNow;
    TEnumerationContexts fEnumerations;
    TGroupInventoryPtr fScsi, fIde;
    std::vector<EInventoryGroup> fFetched;
    std::string fText;
    pugi::xml_document fDocument;
    std::string fClient = "127.0.0.1";  // whose enumerations are opened
    // Null means that no memo is used. The test of repeated enumerations points it at a memo of
    // its own.
    TAnswerMemo* fMemo = nullptr;
    TCimAnswerSummary fSummary;  // of the last answer
};

std::string ClassName(const std::string& name) {
    return "<IPARAMVALUE NAME=\"ClassName\"><CLASSNAME NAME=\"" + name + "\"/></IPARAMVALUE>";
}

std::string Key(const std::string& name, const std::string& value,
                const std::string& type = "string") {
    return "<KEYBINDING NAME=\"" + name + "\"><KEYVALUE VALUETYPE=\"" + type + "\">" + value +
           "</KEYVALUE></KEYBINDING>";
}

// Drive D1's name as a client may send it: other key order, other case, a HOST to ignore.
std::string DriveName(const std::string& className, const std::string& id) {
    // The CREATIONCLASSNAME key stays the same whatever class is passed, so the class of the name
    // can be varied alone.
    return "<INSTANCENAME CLASSNAME=\"" + className + "\">" + Key("deviceid", id) +
           Key("SystemName", "LOCALHOST") + Key("CREATIONCLASSNAME", "ZORSG_LSIDiskDrive") +
           Key("SystemCreationClassName", "ZOR") + "</INSTANCENAME>";
}

std::string FirmwareName(const std::string& version, const std::string& state) {
    // The two numeric keys say so in VALUETYPE. The state is passed as text, so that 03 can be
    // sent where the inventory holds the number 3.
    return "<INSTANCENAME CLASSNAME=\"ZORSG_LSIDiskFirmwareElement\">" +
           Key("TargetOperatingSystem", "58", "numeric") + Key("Name", "disk fw") +
           Key("SoftwareElementState", state, "numeric") + Key("Version", version) +
           Key("SoftwareElementID", "fw1") + "</INSTANCENAME>";
}

std::string Reference(const std::string& name) {
    // The inventory's own references name no such host. A reference key has to match all the same,
    // so the host must stay out of the comparison.
    return "<VALUE.REFERENCE><INSTANCEPATH><NAMESPACEPATH><HOST>elsewhere</HOST>"
           "<LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"cimv2\"/>"
           "</LOCALNAMESPACEPATH></NAMESPACEPATH>" +
           name + "</INSTANCEPATH></VALUE.REFERENCE>";
}

std::string Parameter(const std::string& name, const std::string& content) {
    return "<IPARAMVALUE NAME=\"" + name + "\">" + content + "</IPARAMVALUE>";
}

}  // namespace

TEST_F(ServerOperations, GetInstanceMatchesNamesWhateverTheirOrderCaseAndHost) {
    // Class names and key names match in any case, key values do not, and 03 equals 3 as a number.
    // A name with DeviceID alone fails because the other three keys are missing. The reference
    // keys of a link may come in either order, and their nested names are matched by the same
    // rules.
    const struct {
        std::string name;
        bool found;
    } cases[] = {
        {DriveName("zorsg_lsidiskdrive", "D1"), true},
        {DriveName("ZORSG_LSIDiskDrive", "d1"), false},  // key values keep their case
        {DriveName("ZORSG_LSIDiskDrive", "D9"), false},
        {"<INSTANCENAME CLASSNAME=\"ZORSG_LSIDiskDrive\">" + Key("DeviceID", "D1") +
             "</INSTANCENAME>",
         false},  // keys missing
        {FirmwareName("B512", "3"), true},
        {FirmwareName("B512", "03"), true},  // numbers compare as numbers
        {FirmwareName("B512", "4"), false},
        {"<INSTANCENAME CLASSNAME=\"ZORSG_LSIDiskFirmware\"><KEYBINDING NAME=\"dependent\">" +
             Reference(DriveName("ZORSG_LSIDiskDrive", "D1")) +
             "</KEYBINDING><KEYBINDING NAME=\"Antecedent\">" + Reference(FirmwareName("C1", "3")) +
             "</KEYBINDING></INSTANCENAME>",
         true},
        {"<INSTANCENAME CLASSNAME=\"ZORSG_LSIDiskFirmware\"><KEYBINDING NAME=\"Dependent\">" +
             Reference(DriveName("ZORSG_LSIDiskDrive", "D2")) +
             "</KEYBINDING><KEYBINDING NAME=\"Antecedent\">" +
             Reference(FirmwareName("B512", "3")) + "</KEYBINDING></INSTANCENAME>",
         false},  // both ends exist, but are not linked
    };
    for (const auto& c : cases) {
        const pugi::xml_node result = Answer("GetInstance", Parameter("InstanceName", c.name));
        if (c.found) {
            EXPECT_EQ(Count(result, "INSTANCE"), 1u) << c.name << "\n" << fText;
        } else {
            // The class is known in each row, so a miss is 6, not found, and never 5, invalid
            // class.
            EXPECT_EQ(ErrorCode(result), 6) << c.name << "\n" << fText;
        }
    }
    // SCSI and SAS classes never wait for a MegaIDE collection.
    for (EInventoryGroup group : fFetched) EXPECT_EQ(group, kScsiSasGroup);
}

TEST_F(ServerOperations, InstancesCarryTypedValuesAndHonourPropertyFilters) {
    pugi::xml_node result =
        Answer("GetInstance", Parameter("InstanceName", DriveName("ZORSG_LSIDiskDrive", "D1")));
    const pugi::xml_node instance = result.child("INSTANCE");
    EXPECT_STREQ(instance.attribute("CLASSNAME").value(), "ZORSG_LSIDiskDrive");
    const pugi::xml_node bus = instance.find_child_by_attribute("PROPERTY", "NAME", "Bus");
    EXPECT_STREQ(bus.attribute("TYPE").value(), "uint32");
    // A Bus of 0 has to come out as a VALUE of 0, whereas D2's NULL below has no VALUE. The two
    // must not be mixed up.
    EXPECT_STREQ(bus.child_value("VALUE"), "0");
    EXPECT_STREQ(
        instance.find_child_by_attribute("PROPERTY", "NAME", "ModelNumber").child_value("VALUE"),
        "M & <1>");
    // The parser has undone the escapes for the check above, so only the raw text can show that &
    // and < were written as entities.
    EXPECT_NE(fText.find("M &amp; &lt;1&gt;"), std::string::npos);
    const pugi::xml_node array =
        instance.find_child_by_attribute("PROPERTY.ARRAY", "NAME", "OtherIdentifyingInfo");
    EXPECT_STREQ(array.attribute("TYPE").value(), "string");
    EXPECT_EQ(Count(array.child("VALUE.ARRAY"), "VALUE"), 2u);

    // A NULL value is a property without VALUE.
    result =
        Answer("GetInstance", Parameter("InstanceName", DriveName("ZORSG_LSIDiskDrive", "D2")));
    const pugi::xml_node nullBus =
        result.child("INSTANCE").find_child_by_attribute("PROPERTY", "NAME", "Bus");
    ASSERT_TRUE(nullBus);
    EXPECT_FALSE(nullBus.child("VALUE"));

    // PropertyList, case-insensitive; DeepInheritance false keeps the named class's properties.
    result = Answer("EnumerateInstances", ClassName("CIM_LogicalDevice") +
                                              Parameter("PropertyList",
                                                        "<VALUE.ARRAY><VALUE>deviceid</VALUE>"
                                                        "<VALUE>Bus</VALUE></VALUE.ARRAY>"));
    // Asking for the superclass lists both drives. The filter leaves two properties in each
    // INSTANCE, D2's NULL Bus included, but does not touch the four key bindings of the
    // INSTANCENAME.
    EXPECT_EQ(Count(result, "VALUE.NAMEDINSTANCE"), 2u) << fText;
    for (pugi::xml_node named = result.child("VALUE.NAMEDINSTANCE"); named;
         named = named.next_sibling()) {
        EXPECT_EQ(Count(named.child("INSTANCENAME"), "KEYBINDING"), 4u);
        EXPECT_EQ(Count(named.child("INSTANCE"), "PROPERTY"), 2u);
    }
    result = Answer("EnumerateInstances", ClassName("CIM_LogicalDevice") +
                                              Parameter("DeepInheritance", "<VALUE>FALSE</VALUE>"));
    // Bus and the array belong to the drive's side of the hierarchy and go, while keys such as
    // DeviceID, which the drive inherits, stay. No PropertyList is sent here, so the cut comes
    // from DeepInheritance alone.
    EXPECT_EQ(Count(result.child("VALUE.NAMEDINSTANCE").child("INSTANCE"), "PROPERTY"), 4u);
    EXPECT_EQ(Count(result.child("VALUE.NAMEDINSTANCE").child("INSTANCE"), "PROPERTY.ARRAY"), 0u);
}

TEST_F(ServerOperations, ClassesWithoutKeysAreListedButNotFoundByName) {
    // Both instances have the same empty name, so a list can show them but GetInstance cannot tell
    // them apart. It answers 6, with a description that gives the reason.
    pugi::xml_node result = Answer("EnumerateInstances", ClassName("ZORSG_lsiRawData"));
    EXPECT_EQ(Count(result, "VALUE.NAMEDINSTANCE"), 2u);
    result = Answer("EnumerateInstanceNames", ClassName("ZORSG_lsiRawData"));
    EXPECT_EQ(Count(result, "INSTANCENAME"), 2u);
    EXPECT_FALSE(result.child("INSTANCENAME").child("KEYBINDING"));
    result = Answer("GetInstance",
                    Parameter("InstanceName", "<INSTANCENAME CLASSNAME=\"ZORSG_lsiRawData\"/>"));
    EXPECT_EQ(ErrorCode(result), 6);
    EXPECT_NE(std::string(result.attribute("DESCRIPTION").value()).find("no key properties"),
              std::string::npos);
}

TEST_F(ServerOperations, AssociationWalksFollowTheirFilters) {
    const std::string drive = Parameter("ObjectName", DriveName("ZORSG_LSIDiskDrive", "D1"));
    // Role is the part the drive itself plays, ResultRole that of the far end. The drive is the
    // Dependent of its links, so Role Antecedent finds 0 while ResultRole Antecedent finds both
    // firmware elements. A filter on a superclass such as CIM_Dependency takes in its subclasses.
    // The element is left empty where no child is expected, as it is then never compared.
    const struct {
        std::string method;
        std::string filters;
        size_t results;
        const char* element;
    } cases[] = {
        {"AssociatorNames", "", 2, "OBJECTPATH"},
        {"Associators", "", 2, "VALUE.OBJECTWITHPATH"},
        {"Associators", Parameter("AssocClass", "<CLASSNAME NAME=\"CIM_Dependency\"/>"), 2,
         "VALUE.OBJECTWITHPATH"},
        {"Associators",
         Parameter("AssocClass", "<CLASSNAME NAME=\"ZORSG_LSIProtocolControllerForUnit\"/>"), 0,
         ""},
        {"AssociatorNames", Parameter("Role", "<VALUE>dependent</VALUE>"), 2, "OBJECTPATH"},
        {"AssociatorNames", Parameter("Role", "<VALUE>Antecedent</VALUE>"), 0, ""},
        {"AssociatorNames", Parameter("ResultRole", "<VALUE>Antecedent</VALUE>"), 2, "OBJECTPATH"},
        {"AssociatorNames", Parameter("ResultClass", "<CLASSNAME NAME=\"CIM_LogicalDevice\"/>"), 0,
         ""},
        {"AssociatorNames", Parameter("ResultClass", "<CLASSNAME NAME=\"CIM_SoftwareElement\"/>"),
         2, "OBJECTPATH"},
        {"ReferenceNames", "", 2, "OBJECTPATH"},
        {"References", "", 2, "VALUE.OBJECTWITHPATH"},
        {"References", Parameter("Role", "<VALUE>Antecedent</VALUE>"), 0, ""},
    };
    for (const auto& c : cases) {
        const pugi::xml_node result = Answer(c.method, drive + c.filters);
        // Stops the test on an error: the children of an ERROR node could be counted as 0 and pass
        // for the rows that expect no results.
        ASSERT_STREQ(result.name(), "IRETURNVALUE") << c.method << c.filters << "\n" << fText;
        size_t count = 0;
        for (pugi::xml_node child = result.first_child(); child; child = child.next_sibling()) {
            EXPECT_STREQ(child.name(), c.element);
            ++count;
        }
        EXPECT_EQ(count, c.results) << c.method << c.filters << "\n" << fText;
    }
    // The far end's path carries the client's view of the host; its keys are typed.
    const pugi::xml_node result = Answer("Associators", drive);
    const pugi::xml_node path = result.child("VALUE.OBJECTWITHPATH").child("INSTANCEPATH");
    EXPECT_STREQ(path.child("NAMESPACEPATH").child_value("HOST"), "here:5988");
    const pugi::xml_node state =
        path.child("INSTANCENAME")
            .find_child_by_attribute("KEYBINDING", "NAME", "SoftwareElementState");
    // A numeric key carries both the coarse VALUETYPE and the exact CIM type. The inventory holds
    // the state as an unsigned short, hence uint16.
    EXPECT_STREQ(state.child("KEYVALUE").attribute("VALUETYPE").value(), "numeric");
    EXPECT_STREQ(state.child("KEYVALUE").attribute("TYPE").value(), "uint16");
    // An association's references are PROPERTY.REFERENCE with the declared class.
    const pugi::xml_node link =
        Answer("References", drive).child("VALUE.OBJECTWITHPATH").child("INSTANCE");
    // The request that gave link has reloaded the document, so result, path and state above must
    // not be used from here on.
    const pugi::xml_node dependent =
        link.find_child_by_attribute("PROPERTY.REFERENCE", "NAME", "Dependent");
    EXPECT_STREQ(dependent.attribute("REFERENCECLASS").value(), "ZORSG_LSIDiskDrive");
    EXPECT_STREQ(dependent.child("VALUE.REFERENCE")
                     .child("LOCALINSTANCEPATH")
                     .child("INSTANCENAME")
                     .attribute("CLASSNAME")
                     .value(),
                 "ZORSG_LSIDiskDrive");
}

TEST_F(ServerOperations, ClassesComeFromTheSchemaWithTheirHierarchy) {
    pugi::xml_node result = Answer("EnumerateClassNames", "");
    // Without a class name the list holds the classes that have no superclass. DeepInheritance, as
    // in the next request, adds the subclasses of subclasses; without it a list goes one level
    // down only.
    EXPECT_EQ(Count(result, "CLASSNAME"), 4u) << fText;  // the roots
    result = Answer("EnumerateClassNames", ClassName("CIM_LogicalDevice") +
                                               Parameter("DeepInheritance", "<VALUE>TRUE</VALUE>"));
    EXPECT_EQ(Count(result, "CLASSNAME"), 6u) << fText;
    result = Answer("EnumerateClasses", ClassName("CIM_Dependency"));
    EXPECT_EQ(Count(result, "CLASS"), 9u);

    // The name is sent in lower case and has to come back in the schema's spelling.
    result = Answer("GetClass", ClassName("zorsg_lsidiskfirmware") +
                                    Parameter("LocalOnly", "<VALUE>FALSE</VALUE>") +
                                    Parameter("IncludeClassOrigin", "<VALUE>TRUE</VALUE>"));
    const pugi::xml_node cls = result.child("CLASS");
    EXPECT_STREQ(cls.attribute("NAME").value(), "ZORSG_LSIDiskFirmware");
    EXPECT_STREQ(cls.attribute("SUPERCLASS").value(), "CIM_Dependency");
    EXPECT_TRUE(cls.find_child_by_attribute("QUALIFIER", "NAME", "Association"));
    const pugi::xml_node antecedent =
        cls.find_child_by_attribute("PROPERTY.REFERENCE", "NAME", "Antecedent");
    EXPECT_STREQ(antecedent.attribute("REFERENCECLASS").value(), "ZORSG_LSIDiskFirmwareElement");
    // CIM_Dependency has an Antecedent too, but this class overrides it and so counts as its
    // origin.
    EXPECT_STREQ(antecedent.attribute("CLASSORIGIN").value(), "ZORSG_LSIDiskFirmware");
    EXPECT_TRUE(antecedent.find_child_by_attribute("QUALIFIER", "NAME", "Key"));

    result = Answer("GetClass", ClassName("ZORSG_LSIDiskDrive"));  // LocalOnly by default
    // LocalOnly leaves out what the class inherits: DeviceID comes from above and is missing, Bus
    // is the class's own. With LocalOnly FALSE, DeviceID appears and is marked as PROPAGATED.
    EXPECT_FALSE(result.child("CLASS").find_child_by_attribute("PROPERTY", "NAME", "DeviceID"));
    EXPECT_TRUE(result.child("CLASS").find_child_by_attribute("PROPERTY", "NAME", "Bus"));
    result = Answer("GetClass", ClassName("ZORSG_LSIDiskDrive") +
                                    Parameter("LocalOnly", "<VALUE>FALSE</VALUE>"));
    const pugi::xml_node inherited =
        result.child("CLASS").find_child_by_attribute("PROPERTY", "NAME", "DeviceID");
    EXPECT_STREQ(inherited.attribute("PROPAGATED").value(), "true");
    EXPECT_TRUE(fFetched.empty());  // classes need no collection
}

TEST_F(ServerOperations, ErrorsAndEmptyResults) {
    // An unknown class has three codes, depending on where it is named: 5 when instances are asked
    // for, 6 from GetClass and 4 as a filter. Code 3 is an unknown namespace, 4 also a missing or
    // ill-formed parameter, and 7 an operation that is not served, which is found before its
    // missing parameters matter.
    const struct {
        std::string method;
        std::string parameters;
        std::string nameSpace;
        int code;
    } cases[] = {
        {"EnumerateInstances", ClassName("ZORSG_LSIDiskDrive"), "root/other", 3},
        {"EnumerateInstances", ClassName("ZORSG_NoSuchClass"), "root/cimv2", 5},
        {"EnumerateInstances", "", "root/cimv2", 4},
        {"GetClass", ClassName("Nope"), "root/cimv2", 6},
        {"GetInstance", Parameter("InstanceName", "<INSTANCENAME CLASSNAME=\"Nope\"/>"),
         "root/cimv2", 5},
        {"Associators", ClassName("ZORSG_LSIDiskDrive"), "root/cimv2", 4},
        {"Associators",
         Parameter("ObjectName", DriveName("ZORSG_LSIDiskDrive", "D1")) +
             Parameter("AssocClass", "<CLASSNAME NAME=\"Nope\"/>"),
         "root/cimv2", 4},
        {"EnumerateInstances",
         ClassName("ZORSG_LSIDiskDrive") + Parameter("DeepInheritance", "<VALUE>maybe</VALUE>"),
         "root/cimv2", 4},
        {"DeleteInstance", "", "root/cimv2", 7},
        {"ExecQuery", "", "root/cimv2", 7},
        {"EnumerateInstances", ClassName("ZORSG_LSIIDEBIOSElement"), "root/cimv2", 1},
        {"EnumerateInstances", ClassName("CIM_SoftwareElement"), "root/cimv2", 1},
    };
    // The last two rows touch the failed MegaIDE class, once by name and once through its
    // superclass. The superclass has firmware elements in the other group, yet the answer is error
    // 1 and not those alone.
    for (const auto& c : cases) {
        const pugi::xml_node result = Answer(c.method, c.parameters, c.nameSpace);
        EXPECT_EQ(ErrorCode(result), c.code) << c.method << c.parameters << "\n" << fText;
        EXPECT_STRNE(result.attribute("DESCRIPTION").value(), "");
    }
    // fText still holds the answer to the last row, so a row about the failed plug-in has to stay
    // last in the table.
    EXPECT_NE(fText.find("the plug-in threw"), std::string::npos) << fText;

    // A malformed body is answered too; an empty result is not self-closed.
    const std::string malformed =
        AnswerCimRequest("<CIM><MESSAGE", TOperationContext(&fSchema, {}, "h"));
    // The context above has an empty fetch function, so the body has to be turned down before any
    // inventory is asked for.
    EXPECT_NE(malformed.find("<ERROR CODE=\"4\""), std::string::npos) << malformed;
    Answer("EnumerateInstances", ClassName("ZORSG_LSILogicalDisk"));
    // The schema knows the class but the inventory has no instance of it, which makes an empty
    // list and no error. The raw text is searched, as a parser sees no difference between the two
    // ways to write an empty element.
    EXPECT_NE(fText.find("<IRETURNVALUE></IRETURNVALUE>"), std::string::npos) << fText;
}

namespace {

std::string ClassParameter(const std::string& name, const std::string& className) {
    return Parameter(name, "<CLASSNAME NAME=\"" + className + "\"/>");
}

std::string Value(const std::string& name, const std::string& value) {
    return Parameter(name, "<VALUE>" + value + "</VALUE>");
}

// The names of a result's children, or of the class paths or instance paths they carry.
std::multiset<std::string> ResultClasses(const pugi::xml_node& result) {
    // A multiset keeps equal names, so its size is the number of children and a class listed twice
    // is noticed.
    std::multiset<std::string> names;
    for (pugi::xml_node child = result.first_child(); child; child = child.next_sibling()) {
        // Three shapes come in: a bare INSTANCEPATH, or a wrapper that holds a CLASSPATH or an
        // INSTANCEPATH. A CLASSNAME element has the class in NAME, an INSTANCENAME in CLASSNAME. A
        // child of another shape adds an empty name and so still counts.
        const pugi::xml_node path = std::string(child.name()) == "INSTANCEPATH" ? child
                                    : child.child("CLASSPATH") ? child.child("CLASSPATH")
                                                               : child.child("INSTANCEPATH");
        const pugi::xml_node name =
            path.child("CLASSNAME") ? path.child("CLASSNAME") : path.child("INSTANCENAME");
        names.insert(name.attribute("NAME") ? name.attribute("NAME").value()
                                            : name.attribute("CLASSNAME").value());
    }
    return names;
}

}  // namespace

TEST_F(ServerOperations, ReferencesFilterTheAssociationByResultClassAndRefuseUnknownClasses) {
    const std::string drive = Parameter("ObjectName", DriveName("ZORSG_LSIDiskDrive", "D1"));
    // A known class that no link belongs to finds 0, and that is an answer; an unknown one is
    // refused with 4. AssocClass and ResultRole belong to the associator operations, so
    // ReferenceNames refuses them even with values that would fit.
    const struct {
        std::string method;
        std::string filters;
        int code;  // 0: answered
        size_t results;
    } cases[] = {
        {"ReferenceNames", ClassParameter("ResultClass", "ZORSG_LSIDiskFirmware"), 0, 2},
        {"ReferenceNames", ClassParameter("ResultClass", "CIM_Dependency"), 0, 2},
        {"References", ClassParameter("ResultClass", "ZORSG_LSIProtocolControllerForUnit"), 0, 0},
        // ResultClass names the association, not the far end.
        {"ReferenceNames", ClassParameter("ResultClass", "ZORSG_LSIDiskFirmwareElement"), 0, 0},
        {"ReferenceNames", ClassParameter("ResultClass", "Nope"), 4, 0},
        {"References", ClassParameter("ResultClass", "Nope"), 4, 0},
        {"AssociatorNames", ClassParameter("ResultClass", "Nope"), 4, 0},
        {"AssociatorNames", ClassParameter("AssocClass", "Nope"), 4, 0},
        {"ReferenceNames", ClassParameter("AssocClass", "ZORSG_LSIDiskFirmware"), 4, 0},
        {"ReferenceNames", Value("ResultRole", "Antecedent"), 4, 0},
    };
    for (const auto& c : cases) {
        const pugi::xml_node result = Answer(c.method, drive + c.filters);
        EXPECT_EQ(ErrorCode(result), c.code) << c.method << c.filters << "\n" << fText;
        if (c.code == 0) {
            EXPECT_EQ(ResultClasses(result).size(), c.results) << fText;
        }
    }
    // Here the class the walk starts from is unknown. That is 4, where EnumerateInstances gives 5
    // for the same class.
    const pugi::xml_node unknownSource =
        Answer("ReferenceNames", Parameter("ObjectName", DriveName("ZORSG_NoSuchClass", "D1")));
    EXPECT_EQ(ErrorCode(unknownSource), 4) << fText;
}

TEST_F(ServerOperations, ReferencesInsideAnswersCarryNoHost) {
    // An association's name, as listed and as the far end of a walk: local paths inside.
    Answer("EnumerateInstanceNames", ClassName("ZORSG_LSIDiskFirmware"));
    EXPECT_EQ(fText.find("<HOST>"), std::string::npos) << fText;
    // The exact run of elements is compared: a LOCALINSTANCEPATH directly inside VALUE.REFERENCE,
    // the namespace split into root and cimv2, and empty elements written as a pair of tags.
    EXPECT_NE(fText.find("<KEYBINDING NAME=\"Antecedent\"><VALUE.REFERENCE><LOCALINSTANCEPATH>"
                         "<LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"></NAMESPACE><NAMESPACE "
                         "NAME=\"cimv2\"></NAMESPACE></LOCALNAMESPACEPATH><INSTANCENAME "
                         "CLASSNAME=\"ZORSG_LSIDiskFirmwareElement\">"),
              std::string::npos)
        << fText;
    Answer("EnumerateInstances", ClassName("ZORSG_LSIDiskFirmware"));
    EXPECT_EQ(fText.find("<HOST>"), std::string::npos) << fText;
    // The paths DSP0201 asks to be whole keep the host; their reference keys do not.
    const pugi::xml_node names =
        Answer("ReferenceNames", Parameter("ObjectName", DriveName("ZORSG_LSIDiskDrive", "D1")));
    const pugi::xml_node path = names.child("OBJECTPATH").child("INSTANCEPATH");
    EXPECT_STREQ(path.child("NAMESPACEPATH").child_value("HOST"), "here:5988");
    EXPECT_TRUE(path.child("INSTANCENAME")
                    .child("KEYBINDING")
                    .child("VALUE.REFERENCE")
                    .child("LOCALINSTANCEPATH"))
        << fText;
    // A name handed out is found when sent back.
    const pugi::xml_node association = path.child("INSTANCENAME");
    // The name is turned into text before GetInstance is sent, since that request reloads the
    // document the node lives in.
    std::ostringstream sent;
    association.print(sent, "", pugi::format_raw);
    EXPECT_EQ(Count(Answer("GetInstance", Parameter("InstanceName", sent.str())), "INSTANCE"), 1u)
        << fText;
}

TEST_F(ServerOperations, QualifiersComeFromTheSchemaDeclarations) {
    pugi::xml_node result = Answer("EnumerateQualifiers", "");
    // Compared with the schema's own count, so a qualifier added to the schema does not break the
    // test.
    EXPECT_EQ(Count(result, "QUALIFIER.DECLARATION"), fSchema.GetQualifierDeclarations().size());
    for (const char* name : {"Abstract", "Association", "Key", "Override", "Description"})
        EXPECT_TRUE(result.find_child_by_attribute("QUALIFIER.DECLARATION", "NAME", name)) << name;

    // Asked for as key and answered as Key: qualifier names match in any case. An unknown name,
    // further down, is 6 and a missing one 4.
    result = Answer("GetQualifier", Value("QualifierName", "key"));
    const pugi::xml_node key = result.child("QUALIFIER.DECLARATION");
    EXPECT_STREQ(key.attribute("NAME").value(), "Key");
    EXPECT_STREQ(key.attribute("TYPE").value(), "boolean");
    EXPECT_STREQ(key.attribute("OVERRIDABLE").value(), "false");
    EXPECT_STREQ(key.child("SCOPE").attribute("PROPERTY").value(), "true");
    EXPECT_STREQ(key.child("SCOPE").attribute("REFERENCE").value(), "true");
    // A scope that does not apply is left out and not written as false.
    EXPECT_FALSE(key.child("SCOPE").attribute("CLASS"));
    EXPECT_STREQ(key.child_value("VALUE"), "FALSE");
    EXPECT_EQ(ErrorCode(Answer("GetQualifier", Value("QualifierName", "Nope"))), 6);
    EXPECT_EQ(ErrorCode(Answer("GetQualifier", "")), 4);

    // Abstract stays with the class that has it; Association and Key pass down.
    auto qualifier = [](const pugi::xml_node& node, const char* name) {
        return node.find_child_by_attribute("QUALIFIER", "NAME", name);
    };
    result = Answer("GetClass", ClassName("CIM_LogicalDevice"));
    // CIM_LogicalDevice is abstract and the drive class below it is not; were Abstract passed
    // down, the next answer would show it. Key does pass down, and the inherited DeviceID has it
    // marked as PROPAGATED.
    EXPECT_STREQ(qualifier(result.child("CLASS"), "Abstract").child_value("VALUE"), "TRUE");
    result = Answer("GetClass", ClassName("ZORSG_LSIDiskDrive") + Value("LocalOnly", "FALSE"));
    EXPECT_FALSE(qualifier(result.child("CLASS"), "Abstract")) << fText;
    const pugi::xml_node deviceId =
        result.child("CLASS").find_child_by_attribute("PROPERTY", "NAME", "DeviceID");
    EXPECT_STREQ(qualifier(deviceId, "Key").attribute("PROPAGATED").value(), "true");
    result = Answer("GetClass", ClassName("ZORSG_LSIDiskFirmware"));
    EXPECT_TRUE(qualifier(result.child("CLASS"), "Association"));
    const pugi::xml_node antecedent =
        result.child("CLASS").find_child_by_attribute("PROPERTY.REFERENCE", "NAME", "Antecedent");
    EXPECT_STREQ(qualifier(antecedent, "Override").child_value("VALUE"), "Antecedent");
    // An Override speaks only for the class that writes it, so it is marked as not going on to
    // subclasses, unlike Key.
    EXPECT_STREQ(qualifier(antecedent, "Override").attribute("TOSUBCLASS").value(), "false");
    EXPECT_TRUE(qualifier(antecedent, "Key"));
    result = Answer("GetClass",
                    ClassName("ZORSG_LSIDiskFirmware") + Value("IncludeQualifiers", "FALSE"));
    EXPECT_EQ(fText.find("<QUALIFIER"), std::string::npos) << fText;
}

TEST_F(ServerOperations, WalksFromAClassReturnClasses) {
    // A CLASSNAME in place of an INSTANCENAME makes this a walk over the schema: which
    // associations may refer to a drive, and which classes can stand at their far end.
    const std::string drive = Parameter("ObjectName", "<CLASSNAME NAME=\"ZORSG_LSIDiskDrive\"/>");
    typedef std::multiset<std::string> TNames;
    // Three associations can take a drive, and each gives its far end. CIM_Dependency links
    // managed elements on both sides, so a drive fits either role there, yet CIM_ManagedElement is
    // listed once. In the other two the drive is only the Dependent, which is why Role Antecedent
    // leaves CIM_ManagedElement alone.
    const struct {
        std::string method;
        std::string filters;
        TNames classes;
    } cases[] = {
        {"AssociatorNames",
         "",
         {"CIM_ManagedElement", "ZORSG_LSIDiskFirmwareElement", "ZORSG_LSISCSIProtocolController"}},
        {"Associators",
         ClassParameter("AssocClass", "ZORSG_LSIDiskFirmware"),
         {"ZORSG_LSIDiskFirmwareElement"}},
        {"AssociatorNames",
         ClassParameter("ResultClass", "CIM_LogicalDevice"),
         {"ZORSG_LSISCSIProtocolController"}},
        {"AssociatorNames", Value("Role", "Antecedent"), {"CIM_ManagedElement"}},
        {"ReferenceNames",
         "",
         {"CIM_Dependency", "ZORSG_LSIDiskFirmware", "ZORSG_LSIProtocolControllerForPhysicalDisk"}},
        {"References",
         ClassParameter("ResultClass", "ZORSG_LSIDiskFirmware"),
         {"ZORSG_LSIDiskFirmware"}},
    };
    for (const auto& c : cases) {
        const pugi::xml_node result = Answer(c.method, drive + c.filters);
        EXPECT_EQ(ResultClasses(result), c.classes) << c.method << c.filters << "\n" << fText;
        const char* element = c.method == "Associators" || c.method == "References"
                                  ? "VALUE.OBJECTWITHPATH"
                                  : "OBJECTPATH";
        for (pugi::xml_node child = result.first_child(); child; child = child.next_sibling()) {
            EXPECT_STREQ(child.name(), element);
            EXPECT_STREQ(child.child("CLASSPATH").child("NAMESPACEPATH").child_value("HOST"),
                         "here:5988");
            // Associators and References return the class itself next to its path; the two Names
            // operations give the path only.
            if (std::string(element) == "VALUE.OBJECTWITHPATH") {
                EXPECT_TRUE(child.child("CLASS"));
            }
        }
    }
    EXPECT_TRUE(fFetched.empty());  // the schema alone answers
}

TEST_F(ServerOperations, PullOperationsHandOutWhatTheEnumerationsDo) {
    // Open and pull one at a time: the same instances as EnumerateInstances, in order.
    std::vector<std::string> whole;
    pugi::xml_node result = Answer("EnumerateInstances", ClassName("CIM_Dependency"));
    for (pugi::xml_node named = result.child("VALUE.NAMEDINSTANCE"); named;
         named = named.next_sibling()) {
        // Kept as raw text, because the nodes do not outlast the next Answer() and because text
        // compares each instance with all it holds.
        std::ostringstream text;
        named.child("INSTANCE").print(text, "", pugi::format_raw);
        whole.push_back(text.str());
    }
    ASSERT_EQ(whole.size(), 3u) << fText;
    // PARAMVALUE elements stand beside IRETURNVALUE, so the search starts from the parent. An
    // output that is absent reads as an empty string.
    auto outputOf = [](const pugi::xml_node& answer, const char* name) {
        return std::string(answer.parent()
                               .find_child_by_attribute("PARAMVALUE", "NAME", name)
                               .child_value("VALUE"));
    };
    std::vector<std::string> pulled;
    result = Answer("OpenEnumerateInstances",
                    ClassName("CIM_Dependency") + Value("MaxObjectCount", "2"));
    // Of the 3 instances the open hands out 2, and a pull for 1 brings the last. The context is
    // read from the latest answer before each pull. The 20 rounds are a bound that keeps the test
    // from running on if the end is never reported.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(ErrorCode(result), 0) << fText;
        for (pugi::xml_node item = result.child("VALUE.INSTANCEWITHPATH"); item;
             item = item.next_sibling()) {
            EXPECT_TRUE(item.child("INSTANCEPATH").child("NAMESPACEPATH").child("HOST"));
            std::ostringstream text;
            item.child("INSTANCE").print(text, "", pugi::format_raw);
            pulled.push_back(text.str());
        }
        if (outputOf(result, "EndOfSequence") == "TRUE") break;
        result = Answer("PullInstancesWithPath",
                        Value("EnumerationContext", outputOf(result, "EnumerationContext")) +
                            Value("MaxObjectCount", "1"));
    }
    EXPECT_EQ(pulled, whole);
    // Reaching the end closes the enumeration by itself; no CloseEnumeration was sent.
    EXPECT_EQ(fEnumerations.OpenCount(), 0u);

    // Paths of the associators and references of D1, all at once.
    const std::string drive = Parameter("InstanceName", DriveName("ZORSG_LSIDiskDrive", "D1"));
    result = Answer("OpenAssociatorInstancePaths", drive + Value("MaxObjectCount", "10"));
    // Both associators of D1 are of the same class, so the name is expected twice.
    EXPECT_EQ(ResultClasses(result), (std::multiset<std::string>{"ZORSG_LSIDiskFirmwareElement",
                                                                 "ZORSG_LSIDiskFirmwareElement"}));
    EXPECT_EQ(outputOf(result, "EndOfSequence"), "TRUE");
    result = Answer("OpenReferenceInstances",
                    drive + ClassParameter("ResultClass", "ZORSG_LSIDiskFirmware") +
                        Value("MaxObjectCount", "10"));
    EXPECT_EQ(Count(result, "VALUE.INSTANCEWITHPATH"), 2u) << fText;

    // A context left open expires; a closed one is gone; a mismatched pull is refused.
    auto open = [&](const std::string& timeout) {
        const pugi::xml_node opened =
            Answer("OpenEnumerateInstancePaths",
                   ClassName("ZORSG_LSIDiskDrive") + Value("MaxObjectCount", "0") + timeout);
        EXPECT_EQ(Count(opened, "INSTANCEPATH"), 0u);
        EXPECT_EQ(outputOf(opened, "EndOfSequence"), "FALSE");
        return outputOf(opened, "EnumerationContext");
    };
    const std::string expiring = open(Value("OperationTimeout", "5"));
    // Opened at 0 s with 5 s to live. The pull at 4 s is in time and starts the count again; the
    // next comes at 10 s, 6 s after it, and gets 21, an invalid context. One of the two paths was
    // still to come, so only the time-out can have ended the enumeration.
    fNow += std::chrono::seconds(4);
    result = Answer("PullInstancePaths",
                    Value("EnumerationContext", expiring) + Value("MaxObjectCount", "1"));
    EXPECT_EQ(Count(result, "INSTANCEPATH"), 1u) << fText;
    fNow += std::chrono::seconds(6);  // the time-out counts from the last pull
    EXPECT_EQ(ErrorCode(Answer("PullInstancePaths", Value("EnumerationContext", expiring) +
                                                        Value("MaxObjectCount", "1"))),
              21);
    const std::string closed = open("");
    // The wrong kind of pull is refused without closing the context: the first CloseEnumeration
    // after it succeeds, and only the second gets 21.
    EXPECT_EQ(ErrorCode(Answer("PullInstancesWithPath",
                               Value("EnumerationContext", closed) + Value("MaxObjectCount", "1"))),
              21);  // opened for paths
    EXPECT_EQ(ErrorCode(Answer("CloseEnumeration", Value("EnumerationContext", closed))), 0);
    EXPECT_EQ(ErrorCode(Answer("CloseEnumeration", Value("EnumerationContext", closed))), 21);
    fNow += std::chrono::seconds(31);  // the default time-out
    EXPECT_EQ(fEnumerations.OpenCount(), 0u);

    const std::string paths = ClassName("ZORSG_LSIDiskDrive");
    // Codes 25 and 26 turn down filter queries and ContinueOnError, 22 a time-out of 0 or 301 s.
    // MaxObjectCount is an unsigned 32-bit number: -1 is below its range and 4294967296, 2 to the
    // power of 32, one above. The open operations take InstanceName where Associators takes
    // ObjectName. A pull without MaxObjectCount gets 4 even though its context is unknown too.
    const struct {
        std::string method;
        std::string parameters;
        int code;
    } refusals[] = {
        {"OpenEnumerateInstancePaths",
         paths + Value("FilterQueryLanguage", "DMTF:FQL") + Value("FilterQuery", "Bus = 0"), 25},
        {"OpenEnumerateInstances", paths + Value("ContinueOnError", "TRUE"), 26},
        {"OpenEnumerateInstances", paths + Value("OperationTimeout", "0"), 22},
        {"OpenEnumerateInstances", paths + Value("OperationTimeout", "301"), 22},
        {"OpenEnumerateInstances", paths + Value("MaxObjectCount", "-1"), 4},
        {"OpenEnumerateInstances", paths + Value("MaxObjectCount", "4294967296"), 4},
        {"OpenAssociatorInstances", Parameter("InstanceName", "<CLASSNAME NAME=\"X\"/>"), 4},
        {"OpenAssociatorInstances", Parameter("ObjectName", DriveName("ZORSG_LSIDiskDrive", "D1")),
         4},
        {"PullInstancePaths", Value("EnumerationContext", "nope") + Value("MaxObjectCount", "1"),
         21},
        {"PullInstancePaths", Value("EnumerationContext", "nope"), 4},
        {"EnumerationCount", Value("EnumerationContext", "nope"), 7},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(ErrorCode(Answer(c.method, c.parameters)), c.code)
            << c.method << c.parameters << "\n"
            << fText;
}

TEST_F(ServerOperations, EachClientHasItsShareOfOpenEnumerations) {
    // Room for 4 enumerations in all and for 3 of one client. Open gives the name of the new
    // context, or an empty string when it refuses.
    TEnumerationContexts store([this] { return fNow; }, 4, 3);
    const auto Open = [&](const std::string& client) {
        TEnumeration enumeration;
        enumeration.items = {"<INSTANCEPATH/>"};
        enumeration.timeout = std::chrono::seconds(30);
        return store.Open(client, enumeration);
    };
    // One client holds its share and no more, and cannot pull what another opened.
    std::vector<std::string> hogged;
    for (int i = 0; i < 3; ++i) hogged.push_back(Open("hog"));
    for (const std::string& name : hogged) EXPECT_NE(name, "");
    // It is the share of 3 that refuses this one, since the store still has a place free.
    EXPECT_EQ(Open("hog"), "");
    TEnumeration taken;
    EXPECT_FALSE(store.Take("other", hogged[1], taken));
    // The store is full at four: a client holding fewer takes the place of the hog's enumeration
    // used the longest ago, and a client as rich as the others after its open is refused.
    fNow += std::chrono::seconds(1);
    // Take hands an enumeration out and Return puts it back, which counts as a use. Doing so a
    // second later for hogged[1] and hogged[2] leaves hogged[0] as the one unused for longest.
    for (size_t i : {1, 2}) {
        ASSERT_TRUE(store.Take("hog", hogged[i], taken));
        store.Return("hog", hogged[i], taken);
    }
    // Takes the fourth place, which was free, so nothing is pushed out.
    EXPECT_NE(Open("second"), "");
    EXPECT_EQ(store.OpenCount(), 4u);
    // The store is full, with 3 for hog and 1 for second. The newcomer would hold 1, fewer than
    // hog, so hogged[0] makes way and hog is down to 2.
    EXPECT_NE(Open("third"), "");
    EXPECT_EQ(store.OpenCount("hog"), 2u);
    EXPECT_FALSE(store.Take("hog", hogged[0], taken));
    EXPECT_TRUE(store.Take("hog", hogged[1], taken));
    store.Return("hog", hogged[1], taken);
    // The 2 that hog has left are still more than the 1 this client would hold, so hog loses
    // another. Now four clients hold 1 each; fifth would only draw level with them and gets
    // nothing.
    EXPECT_NE(Open("fourth"), "");
    EXPECT_EQ(Open("fifth"), "");
    EXPECT_EQ(store.OpenCount(), 4u);

    // Through the operations: one client's full share leaves another client's open served.
    const std::string open = ClassName("CIM_Dependency") + Value("MaxObjectCount", "0");
    // Fills the share of the fixture's usual client through whole requests; MaxObjectCount 0 keeps
    // each enumeration open. One more open then gets 27, a server limit reached.
    for (size_t i = 0; i < TEnumerationContexts::kDefaultMaxPerClient; ++i)
        ASSERT_EQ(ErrorCode(Answer("OpenEnumerateInstancePaths", open)), 0) << fText;
    EXPECT_EQ(ErrorCode(Answer("OpenEnumerateInstancePaths", open)), 27) << fText;
    // Context() passes this name on with the next request, which then counts against another
    // client's share.
    fClient = "user alice";
    EXPECT_EQ(ErrorCode(Answer("OpenEnumerateInstancePaths", open)), 0) << fText;
}

TEST_F(ServerOperations, AnswersTellTheLogTheirStatusAndCount) {
    const std::string drive = Parameter("InstanceName", DriveName("ZORSG_LSIDiskDrive", "D1"));
    const std::string object = Parameter("ObjectName", DriveName("ZORSG_LSIDiskDrive", "D1"));
    // instances counts what an answer carries, be it instances, names or paths: an open for at
    // most 2 of the 3 links reports 2. A class is not an instance, so GetClass reports 0, and so
    // do the errors.
    const struct {
        const char* method;
        std::string parameters;
        long status, instances;
    } cases[] = {
        {"EnumerateInstances", ClassName("ZORSG_LSIDiskDrive"), 0, 2},
        {"EnumerateInstanceNames", ClassName("CIM_Dependency"), 0, 3},
        {"GetInstance", drive, 0, 1},
        {"AssociatorNames", object, 0, 2},
        {"References", object, 0, 2},
        {"OpenEnumerateInstancePaths", ClassName("CIM_Dependency") + Value("MaxObjectCount", "2"),
         0, 2},
        {"GetClass", ClassName("ZORSG_LSIDiskDrive"), 0, 0},
        {"EnumerateInstances", ClassName("ZORSG_LSIIDEBIOSElement"), 1, 0},
        {"EnumerateInstances", ClassName("NoSuchClass"), 5, 0},
        {"GetInstance", Parameter("InstanceName", DriveName("ZORSG_LSIDiskDrive", "D9")), 6, 0},
    };
    for (const auto& c : cases) {
        const pugi::xml_node result = Answer(c.method, c.parameters);
        EXPECT_EQ(fSummary.status, c.status) << c.method << c.parameters << "\n" << fText;
        EXPECT_EQ(fSummary.status, ErrorCode(result)) << c.method;
        EXPECT_EQ(fSummary.instances, c.instances) << c.method << c.parameters << "\n" << fText;
    }
    // The body breaks off before any method is known, and the summary still has to get a status.
    AnswerCimRequest("<CIM><MESSAGE", Context(), &fSummary);
    EXPECT_EQ(fSummary.status, 4);
}

TEST_F(ServerOperations, RepeatedEnumerationsAreAnsweredForTheInventoryAtHand) {
    TAnswerMemo memo;
    // Each Context() made from here on passes the memo along. It lives as long as the test body,
    // which sends all the requests that use it.
    fMemo = &memo;
    const std::string drives = ClassName("ZORSG_LSIDiskDrive");
    const std::string bus = drives +
                            "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY><VALUE>Bus"
                            "</VALUE></VALUE.ARRAY></IPARAMVALUE>";
    Answer("EnumerateInstances", drives);
    // A copy, as the next Answer() overwrites fText.
    const std::string first = fText;
    Answer("EnumerateInstances", drives);
    EXPECT_EQ(fText, first);
    // The count has to come with a repeated answer too, not only when the instances are written
    // for the first time.
    EXPECT_EQ(fSummary.instances, 2);
    // Another PropertyList, another answer.
    Answer("EnumerateInstances", bus);
    // One Bus for each of the two drives. The unfiltered answer has more properties, so a memo
    // that ignored the parameters would fail here.
    EXPECT_EQ(fDocument.select_nodes("//PROPERTY").size(), 2u) << fText;

    // A new collection replaces the inventory: what is answered is the new one, also while the
    // earlier inventory is still held elsewhere.
    const TGroupInventoryPtr earlier = fScsi;
    // The change is made on a copy, so the inventory that earlier points to keeps both drives. The
    // erase drops D1, the first entry. As the old object is still alive, the new one cannot get
    // its address either.
    TGroupInventory scsi = *fScsi;
    scsi.instances.erase(scsi.instances.begin());
    fScsi = boost::make_shared<TGroupInventory>(scsi);
    for (const std::string& parameters : {drives, bus}) {
        const pugi::xml_node result = Answer("EnumerateInstances", parameters);
        EXPECT_EQ(Count(result, "VALUE.NAMEDINSTANCE"), 1u) << fText;
        EXPECT_EQ(fSummary.instances, 1);
    }
    EXPECT_EQ(Count(Answer("EnumerateInstanceNames", drives), "INSTANCENAME"), 1u) << fText;
    // Going back to the old inventory has to bring the old text back, D1 included.
    fScsi = earlier;
    Answer("EnumerateInstances", drives);
    EXPECT_EQ(fText, first);
}

TEST_F(ServerOperations, TheInteropNamespaceNamesTheServerItsNamespacesAndProfiles) {
    // Under either of its names the namespace lists itself by the name asked in, and every path
    // names it so: a client lists each namespace once.
    for (const std::string nameSpace : {"root/interop", "interop", "Interop"}) {
        // Spelling in another case is not kept: Interop is answered as interop, while root/interop
        // and interop stay as asked.
        const std::string asked = nameSpace == "Interop" ? "interop" : nameSpace;
        std::multiset<std::string> names;
        for (const char* method : {"EnumerateInstances", "AssociatorNames"}) {
            std::string parameters = ClassName("CIM_Namespace");
            if (std::string(method) == "AssociatorNames") {
                std::ostringstream manager;
                // The walk starts from the object manager, whose name is fetched by a request of
                // its own and printed as text, because the request for the walk reloads the
                // document.
                Answer("EnumerateInstanceNames", ClassName("CIM_ObjectManager"), nameSpace)
                    .child("INSTANCENAME")
                    .print(manager, "", pugi::format_raw);
                parameters = Parameter("ObjectName", manager.str()) +
                             ClassParameter("ResultClass", "CIM_Namespace");
            }
            const pugi::xml_node result = Answer(method, parameters, nameSpace);
            for (pugi::xpath_node name : result.select_nodes(".//KEYBINDING[@NAME='Name']"))
                names.insert(name.node().child_value("KEYVALUE"));
            // Puts the split path together again, root and interop giving root/interop, to compare
            // it with the name asked in.
            for (pugi::xpath_node path : result.select_nodes(".//LOCALNAMESPACEPATH")) {
                std::string written;
                for (pugi::xml_node part : path.node().children("NAMESPACE"))
                    written +=
                        (written.empty() ? "" : "/") + std::string(part.attribute("NAME").value());
                EXPECT_EQ(written, asked) << method;
            }
        }
        // Each of the two methods lists the interop namespace and root/cimv2 once, which makes
        // four names. Listing the interop namespace under both of its names would give more.
        EXPECT_EQ(names, (std::multiset<std::string>{asked, asked, "root/cimv2", "root/cimv2"}))
            << nameSpace << "\n"
            << fText;
    }
    pugi::xml_node result =
        Answer("EnumerateInstances", ClassName("CIM_ObjectManager"), "root/interop");
    const pugi::xml_node manager = result.child("VALUE.NAMEDINSTANCE").child("INSTANCE");
    EXPECT_STREQ(
        manager.find_child_by_attribute("PROPERTY", "NAME", "ElementName").child_value("VALUE"),
        "inventory-host");
    // Clients read the version from "Version X.Y.Z" in the description.
    EXPECT_STREQ(
        manager.find_child_by_attribute("PROPERTY", "NAME", "Description").child_value("VALUE"),
        "inventory-host Version 9.9.0");

    result = Answer("EnumerateInstances", ClassName("CIM_RegisteredProfile"), "root/interop");
    ASSERT_EQ(Count(result, "VALUE.NAMEDINSTANCE"), 1u);
    const pugi::xml_node profile = result.child("VALUE.NAMEDINSTANCE").child("INSTANCE");
    // Reads through the node profile, so it gives the right values only until the next Answer().
    auto value = [&profile](const char* name) {
        return std::string(
            profile.find_child_by_attribute("PROPERTY", "NAME", name).child_value("VALUE"));
    };
    EXPECT_EQ(value("RegisteredName"), "Profile Registration");
    EXPECT_EQ(value("RegisteredVersion"), "1.0.0");
    EXPECT_EQ(value("RegisteredOrganization"), "2");

    // The object manager's partners over the three associations.
    const pugi::xml_node name =
        Answer("EnumerateInstanceNames", ClassName("CIM_ObjectManager"), "root/interop")
            .child("INSTANCENAME");
    std::ostringstream sent;
    name.print(sent, "", pugi::format_raw);
    result = Answer("AssociatorNames", Parameter("ObjectName", sent.str()), "root/interop");
    EXPECT_EQ(ResultClasses(result),
              (std::multiset<std::string>{"CIM_Namespace", "CIM_Namespace",
                                          "CIM_ObjectManagerCommunicationMechanism",
                                          "CIM_RegisteredProfile"}))
        << fText;
    EXPECT_NE(fText.find("<NAMESPACE NAME=\"interop\"></NAMESPACE>"), std::string::npos);
    result = Answer("ReferenceNames",
                    Parameter("ObjectName", sent.str()) +
                        ClassParameter("ResultClass", "CIM_ElementConformsToProfile"),
                    "root/interop");
    EXPECT_EQ(Count(result, "OBJECTPATH"), 1u) << fText;
    EXPECT_TRUE(fFetched.empty());  // no collection for the interop namespace
    // The inventory's classes are not there, nor the interop classes in root/cimv2.
    EXPECT_EQ(ErrorCode(Answer("GetClass", ClassName("ZORSG_LSIDiskDrive"), "root/interop")), 6);
    EXPECT_EQ(ErrorCode(Answer("GetClass", ClassName("CIM_Namespace"))), 6);
    // An enumeration opened under one name of the namespace is pulled under the other.
    Answer("OpenEnumerateInstancePaths", ClassName("CIM_Namespace"), "interop");
    // PARAMVALUE lies beside IRETURNVALUE, so it is looked up from IMETHODRESPONSE. It is copied
    // into a string before the pull replaces the document.
    const std::string context =
        fDocument.child("CIM")
            .child("MESSAGE")
            .child("SIMPLERSP")
            .child("IMETHODRESPONSE")
            .find_child_by_attribute("PARAMVALUE", "NAME", "EnumerationContext")
            .child_value("VALUE");
    result =
        Answer("PullInstancePaths",
               Value("EnumerationContext", context) + Value("MaxObjectCount", "9"), "root/interop");
    // Both paths come from the pull, so the open without MaxObjectCount handed out none. They keep
    // the name the enumeration was opened under, interop, though the pull was sent to
    // root/interop.
    EXPECT_EQ(Count(result, "INSTANCEPATH"), 2u) << fText;
    EXPECT_NE(fText.find("<LOCALNAMESPACEPATH><NAMESPACE NAME=\"interop\">"), std::string::npos)
        << fText;
}

namespace {

// A property as a strict client reads it.
struct TReadProperty {
    std::string element;  // PROPERTY, PROPERTY.ARRAY or PROPERTY.REFERENCE
    std::string type;     // TYPE, or REFERENCECLASS of a reference
    bool key = false;
    std::vector<std::string> valueMap;
    // valueMap stays out of the comparison; it serves only to check the values of instances.
    bool operator==(const TReadProperty& other) const {
        return element == other.element && type == other.type && key == other.key;
    }
};
// CIM names match in any case, so the upper-case form makes one map key of DeviceID and deviceid.
typedef std::map<std::string, TReadProperty> TReadClass;  // by upper-case name

std::string Upper(std::string text) {
    // std::toupper is undefined for a negative char, hence the step over unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

pugi::xml_node QualifierOf(const pugi::xml_node& node, const char* name) {
    return node.find_child_by_attribute("QUALIFIER", "NAME", name);
}

TReadProperty ReadProperty(const pugi::xml_node& property) {
    TReadProperty read;
    read.element = property.name();
    // A reference has no TYPE. Its declared class takes that place, so the comparison of two
    // references also compares what they point to.
    read.type = property.attribute(read.element == "PROPERTY.REFERENCE" ? "REFERENCECLASS" : "TYPE")
                    .value();
    // A property without a Key qualifier gives an empty value here and so reads as no key.
    read.key = std::string(QualifierOf(property, "Key").child_value("VALUE")) == "TRUE";
    for (pugi::xml_node value : QualifierOf(property, "ValueMap").child("VALUE.ARRAY").children())
        read.valueMap.push_back(value.child_value());
    return read;
}

}  // namespace

// A client that reads each class with GetClass's defaults (LocalOnly, IncludeQualifiers) and puts
// it on top of its superclass, as DSP0004 has a class extend its superclass, gets the classes
// that LocalOnly FALSE answers, and in them every interop instance: an overriding property says
// so with Override, keys stay keys, no answer of LocalOnly carries a propagated element, and each
// instance sets declared properties of their declared form, its name the class's keys alone.
TEST_F(ServerOperations, ClassesReadLocalOnlyBuildTheWholeClassesAndHoldTheInteropInstances) {
    for (const char* nameSpace : {"root/cimv2", "root/interop"}) {
        // The names are copied first, as the loop over them sends requests of its own and the
        // nodes would be lost.
        std::vector<std::string> names;
        for (pugi::xml_node name =
                 Answer("EnumerateClassNames", Value("DeepInheritance", "TRUE"), nameSpace)
                     .child("CLASSNAME");
             name; name = name.next_sibling("CLASSNAME"))
            names.push_back(name.attribute("NAME").value());
        ASSERT_FALSE(names.empty());
        // Superclasses have to come before their subclasses in the list of names: each class
        // starts from the finished form of the one above it. An ASSERT below stops at a class that
        // comes too early.
        std::map<std::string, TReadClass> built;
        std::map<std::string, bool> abstract;
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(nameSpace) + ":" + name);
            const pugi::xml_node local =
                Answer("GetClass", ClassName(name), nameSpace).child("CLASS");
            ASSERT_TRUE(local) << fText;
            EXPECT_EQ(fText.find("PROPAGATED"), std::string::npos) << fText;
            abstract[name] =
                std::string(QualifierOf(local, "Abstract").child_value("VALUE")) == "TRUE";
            TReadClass whole;
            const std::string super = local.attribute("SUPERCLASS").value();
            if (!super.empty()) {
                ASSERT_TRUE(built.count(super)) << "superclass " << super << " read after it";
                whole = built[super];
            }
            for (pugi::xml_node property = local.first_child(); property;
                 property = property.next_sibling()) {
                if (std::string(property.name()) == "QUALIFIER") continue;
                const std::string upper = Upper(property.attribute("NAME").value());
                TReadProperty read = ReadProperty(property);
                const std::string overrides =
                    QualifierOf(property, "Override").child_value("VALUE");
                // A property the superclass already has may be given again only with an Override
                // that names it. Key is taken over from above, as the overriding property need not
                // repeat it. A property that is new must have no Override.
                if (whole.count(upper)) {
                    EXPECT_EQ(Upper(overrides), upper) << upper << " is inherited: Override";
                    read.key = read.key || whole[upper].key;
                } else {
                    EXPECT_EQ(overrides, "") << upper << " overrides nothing";
                }
                whole[upper] = read;
            }
            // This request replaces the document behind local, whose properties have all been read
            // into whole by now.
            const pugi::xml_node full =
                Answer("GetClass", ClassName(name) + Value("LocalOnly", "FALSE"), nameSpace)
                    .child("CLASS");
            TReadClass served;
            for (pugi::xml_node property = full.first_child(); property;
                 property = property.next_sibling())
                if (std::string(property.name()) != "QUALIFIER")
                    served[Upper(property.attribute("NAME").value())] = ReadProperty(property);
            // Equal sizes, and each served property found in whole, together mean that the two
            // classes have the same properties.
            EXPECT_EQ(whole.size(), served.size());
            for (const auto& property : served)
                EXPECT_TRUE(whole.count(property.first) && whole[property.first] == property.second)
                    << property.first;
            // The served form is kept, since its ValueMap entries, which the comparison passes
            // over, are used to check the instances below.
            built[name] = served;
        }
        if (std::string(nameSpace) != "root/interop") continue;
        // An overriding class is the origin of what it overrides.
        const pugi::xml_node manager =
            Answer("GetClass",
                   ClassName("CIM_ObjectManager") + Value("LocalOnly", "FALSE") +
                       Value("IncludeClassOrigin", "TRUE"),
                   nameSpace)
                .child("CLASS");
        // CIM_ObjectManager declares neither of the two itself, hence PROPAGATED on both. Name
        // goes back no further than CIM_Service, Caption up to CIM_ManagedElement.
        for (const auto& origin : std::map<std::string, std::string>{
                 {"Name", "CIM_Service"}, {"Caption", "CIM_ManagedElement"}}) {
            const pugi::xml_node property =
                manager.find_child_by_attribute("PROPERTY", "NAME", origin.first.c_str());
            EXPECT_EQ(property.attribute("CLASSORIGIN").value(), origin.second) << origin.first;
            EXPECT_STREQ(property.attribute("PROPAGATED").value(), "true") << origin.first;
        }

        // Counts each instance once, under its own class, although the enumeration of a superclass
        // lists it too.
        size_t checked = 0;
        for (const std::string& name : names) {
            const pugi::xml_node result = Answer("EnumerateInstances", ClassName(name), nameSpace);
            for (pugi::xml_node named = result.child("VALUE.NAMEDINSTANCE"); named;
                 named = named.next_sibling("VALUE.NAMEDINSTANCE")) {
                const pugi::xml_node instance = named.child("INSTANCE");
                const std::string className = instance.attribute("CLASSNAME").value();
                if (className != name) continue;  // a subclass's, checked with it
                SCOPED_TRACE(className);
                ++checked;
                EXPECT_FALSE(abstract[className]);
                const TReadClass& whole = built[className];
                std::set<std::string> set, keys, namedKeys;
                for (pugi::xml_node property = instance.first_child(); property;
                     property = property.next_sibling()) {
                    const std::string upper = Upper(property.attribute("NAME").value());
                    set.insert(upper);
                    const auto declared = whole.find(upper);
                    // An ASSERT and not an EXPECT, because the lines below read through the
                    // iterator.
                    ASSERT_NE(declared, whole.end()) << upper << " is not declared";
                    EXPECT_EQ(declared->second.element, property.name()) << upper;
                    if (declared->second.element != "PROPERTY.REFERENCE") {
                        EXPECT_EQ(declared->second.type, property.attribute("TYPE").value())
                            << upper;
                    }
                    const std::vector<std::string>& map = declared->second.valueMap;
                    if (map.empty()) continue;
                    // A scalar gives one value, an array one for each element and a NULL none, so
                    // a NULL property passes whatever its ValueMap lists.
                    std::vector<std::string> values;
                    if (property.child("VALUE")) values.push_back(property.child_value("VALUE"));
                    for (pugi::xml_node value : property.child("VALUE.ARRAY").children())
                        values.push_back(value.child_value());
                    for (const std::string& value : values)
                        EXPECT_NE(std::find(map.begin(), map.end(), value), map.end())
                            << upper << "=" << value << " is not in its ValueMap";
                }
                for (const auto& property : whole)
                    if (property.second.key) keys.insert(property.first);
                // The name has to hold the keys of the class, no more and no fewer, and each key
                // has to be set as a property of the instance too.
                for (pugi::xml_node key = named.child("INSTANCENAME").child("KEYBINDING"); key;
                     key = key.next_sibling("KEYBINDING"))
                    namedKeys.insert(Upper(key.attribute("NAME").value()));
                EXPECT_EQ(namedKeys, keys);
                for (const std::string& key : keys) EXPECT_TRUE(set.count(key)) << key;
            }
        }
        // Every instance: those named by an enumeration of each root class.
        size_t instances = 0;
        // Copied before the counting, since each count sends a request that reloads the document.
        std::vector<std::string> roots;
        for (pugi::xml_node root = Answer("EnumerateClassNames", "", nameSpace).child("CLASSNAME");
             root; root = root.next_sibling("CLASSNAME"))
            roots.push_back(root.attribute("NAME").value());
        for (const std::string& root : roots)
            instances +=
                Count(Answer("EnumerateInstanceNames", ClassName(root), nameSpace), "INSTANCENAME");
        // A class has one superclass at most, so each instance lies under a single root and the
        // sum counts it once. Equality shows that the loop above missed none, and the check
        // against 0 keeps an empty inventory from passing.
        EXPECT_EQ(checked, instances);
        EXPECT_GT(checked, 0u);
    }
}

TEST_F(ServerOperations, UnknownParametersAndIllFormedValuesAreInvalidParameters) {
    // One thing is wrong in each row: a parameter the operation does not take, a boolean that is
    // neither TRUE nor FALSE, or a value in the wrong element. The rest of the row is good, so the
    // 4 can only come from that.
    const struct {
        std::string method;
        std::string parameters;
    } cases[] = {
        {"GetClass", ClassName("ZORSG_LSIDiskDrive") + Value("Bogus", "1")},
        {"EnumerateClassNames", Value("PropertyList", "x")},
        {"GetInstance", Parameter("InstanceName", DriveName("ZORSG_LSIDiskDrive", "D1")) +
                            Value("DeepInheritance", "TRUE")},
        {"GetInstance", Parameter("InstanceName", "<CLASSNAME NAME=\"ZORSG_LSIDiskDrive\"/>")},
        {"GetInstance", Parameter("InstanceName", DriveName("ZORSG_LSIDiskDrive", "D1")) +
                            Value("LocalOnly", "yes")},
        {"GetClass", ClassName("ZORSG_LSIDiskDrive") +
                         Parameter("LocalOnly", "<VALUE.ARRAY><VALUE>TRUE</VALUE></VALUE.ARRAY>")},
        {"EnumerateInstances",
         ClassName("ZORSG_LSIDiskDrive") + Parameter("PropertyList", "<VALUE>Bus</VALUE>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorCode(Answer(c.method, c.parameters)), 4) << c.method << c.parameters << "\n"
                                                                << fText;
}

TEST_F(ServerOperations, HttpHeadersAreCheckedAgainstTheBody) {
    // Names GetClass and root/cimv2, the two things that the CIMMethod and CIMObject headers have
    // to agree with.
    const std::string body =
        Body("GetClass", "<NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"cimv2\"/>",
             ClassName("ZORSG_LSIDiskDrive"));
    typedef std::vector<std::pair<std::string, std::string> > THeaders;
    // The slash is sent as %2F, so the object has to be decoded before it is compared with the
    // root/cimv2 of the body.
    const THeaders good = {{"Content-Type", "application/xml; charset=\"utf-8\""},
                           {"CIMOperation", "MethodCall"},
                           {"CIMMethod", "GetClass"},
                           {"CIMObject", "root%2Fcimv2"}};
    auto without = [&good](const std::string& name) {
        THeaders headers;
        for (const auto& header : good)
            if (header.first != name) headers.push_back(header);
        return headers;
    };
    // Replaces a header that is there and adds one that is not, such as CIMBatch or
    // CIMProtocolVersion.
    auto with = [&without](const std::string& name, const std::string& value) {
        THeaders headers = without(name);
        headers.push_back({name, value});
        return headers;
    };
    // The ns=73 in Man declares the prefix under which the CIM headers are sent, hence
    // 73-CIMMethod. Man has to stay second in this list, as man() below replaces it by index.
    THeaders mpost = {{"Content-Type", "text/xml"},
                      {"Man", "http://www.dmtf.org/cim/mapping.http.v1.0 ; ns=73"},
                      {"73-CIMOperation", "MethodCall"},
                      {"73-CIMMethod", "GetClass"},
                      {"73-CIMObject", "root/cimv2"}};
    // The M-POST with another Man header.
    auto man = [&mpost](const std::string& value) {
        THeaders headers = mpost;
        headers[1].second = value;
        return headers;
    };
    const std::string mapping = "http://www.dmtf.org/cim/mapping.http.v1.0";
    // An M-POST counts only if the CIM mapping's own declaration gives a numeric ns. Among several
    // declarations parted by commas, an ns that follows another URI does not serve, and 7x is no
    // number; both get 510. Quotes and spaces make no difference. The plain headers of good
    // declare no prefix, so an M-POST with them gets 510 as well.
    const struct {
        std::string verb;
        THeaders headers;
        std::string body;
        unsigned status;
        // Empty where the HTTP status stands alone: the rows with 200, 415 and 510 expect no
        // CIMError header, those with 400 and 501 do. A body cut off at <CIM is not well-formed,
        // while <HTML/> is well-formed but no CIM message, so the two get different words.
        std::string cimError;
    } cases[] = {
        {"POST", good, body, 200, ""},
        {"POST", with("CIMProtocolVersion", "1.1"), body, 200, ""},
        {"POST", with("Content-Type", "application/xml"), body, 200, ""},
        {"M-POST", mpost, body, 200, ""},
        {"M-POST", man("http://www.dmtf.org/cim/mapping/http/v1.0;ns=73"), body, 200, ""},
        {"M-POST", man("\"" + mapping + "\";ns=73"), body, 200, ""},
        {"M-POST", man("http://example.com/x;ns=12, \"" + mapping + "\" ; ns = 73"), body, 200, ""},
        {"M-POST", man("\"" + mapping + "\""), body, 510, ""},
        {"M-POST", man("\"" + mapping + "\", http://example.com/x;ns=73"), body, 510, ""},
        {"M-POST", man("http://example.com/x;ns=73"), body, 510, ""},
        {"M-POST", man(mapping + ";ns=7x"), body, 510, ""},
        {"POST", without("CIMOperation"), body, 400, "unsupported-operation"},
        {"POST", with("CIMOperation", "MethodResponse"), body, 400, "unsupported-operation"},
        {"POST", without("CIMMethod"), body, 400, "header-mismatch"},
        {"POST", with("CIMMethod", "GetInstance"), body, 400, "header-mismatch"},
        {"POST", without("CIMObject"), body, 400, "header-mismatch"},
        {"POST", with("CIMObject", "root%2Fother"), body, 400, "header-mismatch"},
        {"POST", with("CIMProtocolVersion", "2.0"), body, 501, "unsupported-protocol-version"},
        {"POST", with("CIMBatch", ""), body, 501, "multiple-requests-unsupported"},
        {"POST", with("Content-Type", "text/plain"), body, 415, ""},
        {"POST", with("Content-Type", "application/xml; charset=iso-8859-1"), body, 415, ""},
        {"POST", without("Content-Type"), body, 415, ""},
        {"M-POST", good, body, 510, ""},  // no Man declaration: the plain names do not count
        {"POST", good, "<CIM", 400, "request-not-well-formed"},
        {"POST", good, "<HTML/>", 400, "request-not-valid"},
        {"POST", good,
         "<CIM CIMVERSION=\"3.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\">"
         "<SIMPLEREQ><IMETHODCALL NAME=\"GetClass\"><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/>"
         "</LOCALNAMESPACEPATH></IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>",
         501, "unsupported-cim-version"},
        {"POST", good,
         "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\">"
         "<MULTIREQ/></MESSAGE></CIM>",
         501, "multiple-requests-unsupported"},
    };
    for (const auto& c : cases) {
        TCimHttpRequest request;
        request.verb = c.verb;
        request.headers = c.headers;
        request.headers.push_back({"Host", "there:1"});
        request.body = c.body;
        const TCimHttpAnswer answer = AnswerCimHttpRequest(request, Context());
        // The row's index comes from its address in the array, which works because c is a
        // reference and not a copy.
        SCOPED_TRACE(c.verb + " " + std::to_string(&c - cases) + "\n" + answer.body);
        EXPECT_EQ(answer.status, c.status);
        std::string cimError, operation;
        for (const auto& header : answer.headers) {
            // Searched for within the name, as the answer to an M-POST puts the number and a dash
            // in front.
            if (header.first.find("CIMError") != std::string::npos) cimError = header.second;
            if (header.first.find("CIMOperation") != std::string::npos) operation = header.first;
        }
        EXPECT_EQ(cimError, c.cimError);
        if (c.status == 200) {
            EXPECT_TRUE(answer.cim);
            // The answer has to use the prefix that the request declared, or none for a plain
            // POST.
            EXPECT_EQ(operation, c.verb == "M-POST" ? "73-CIMOperation" : "CIMOperation");
            EXPECT_NE(answer.body.find("<CLASS NAME=\"ZORSG_LSIDiskDrive\""), std::string::npos);
        }
    }
}

TEST_F(ServerOperations, RepliesAreValidAgainstTheCimXmlDtd) {
    const std::string drive = DriveName("ZORSG_LSIDiskDrive", "D1");
    const std::string driveClass = "<CLASSNAME NAME=\"ZORSG_LSIDiskDrive\"/>";
    // The rows cover classes, qualifiers, names, instances and paths, walks from an instance and
    // from a class, enumerations left open and finished, and error answers, since each of these is
    // written with other elements.
    const struct {
        std::string method;
        std::string parameters;
        std::string nameSpace;
    } requests[] = {
        {"EnumerateClassNames", Value("DeepInheritance", "TRUE"), "root/cimv2"},
        {"EnumerateClasses",
         Value("DeepInheritance", "TRUE") + Value("LocalOnly", "FALSE") +
             Value("IncludeClassOrigin", "TRUE"),
         "root/cimv2"},
        {"GetClass", ClassName("ZORSG_LSIDiskFirmware"), "root/cimv2"},
        {"EnumerateQualifiers", "", "root/cimv2"},
        {"GetQualifier", Value("QualifierName", "Override"), "root/cimv2"},
        {"EnumerateQualifiers", "", "interop"},
        {"GetClass", ClassName("CIM_RegisteredProfile") + Value("LocalOnly", "FALSE"),
         "root/interop"},
        {"EnumerateInstanceNames", ClassName("CIM_ManagedElement"), "root/interop"},
        {"EnumerateInstances", ClassName("CIM_Dependency"), "root/cimv2"},
        {"EnumerateInstances", ClassName("CIM_ManagedElement"), "root/interop"},
        {"EnumerateInstances", ClassName("ZORSG_LSIDiskDrive"), "root/cimv2"},
        {"EnumerateInstanceNames", ClassName("ZORSG_lsiRawData"), "root/cimv2"},
        {"GetInstance", Parameter("InstanceName", drive), "root/cimv2"},
        {"Associators", Parameter("ObjectName", drive), "root/cimv2"},
        {"AssociatorNames", Parameter("ObjectName", drive), "root/cimv2"},
        {"References", Parameter("ObjectName", drive), "root/cimv2"},
        {"ReferenceNames", Parameter("ObjectName", drive), "root/cimv2"},
        {"Associators", Parameter("ObjectName", driveClass) + Value("IncludeQualifiers", "TRUE"),
         "root/cimv2"},
        {"ReferenceNames", Parameter("ObjectName", driveClass), "root/cimv2"},
        {"OpenEnumerateInstances", ClassName("CIM_Dependency") + Value("MaxObjectCount", "1"),
         "root/cimv2"},
        {"OpenReferenceInstancePaths",
         Parameter("InstanceName", drive) + Value("MaxObjectCount", "5"), "root/cimv2"},
        {"GetClass", ClassName("Nope"), "root/cimv2"},
        {"DeleteInstance", "", "root/cimv2"},
    };
    const char* tmp = getenv("TMPDIR");
    // mkdtemp writes the real name over the six X in place, so it is given the string's own
    // buffer, and directory then holds the path that was made.
    std::string directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/cimxml-dtd-XXXXXX";
    ASSERT_TRUE(mkdtemp(&directory[0]));
    // The replies are all checked by one run of xmllint, each file name added in single quotes. If
    // xmllint is not installed, the shell's message ends up in the report and the test fails.
    std::string command =
        "xmllint --noout --dtdvalid '" LSI_SOURCE_DIR "/tests/support/cimxml_replies.dtd'";
    for (size_t i = 0; i < sizeof requests / sizeof requests[0]; ++i) {
        Answer(requests[i].method, requests[i].parameters, requests[i].nameSpace);
        const std::string file = directory + "/reply" + std::to_string(i) + ".xml";
        FILE* out = fopen(file.c_str(), "w");
        ASSERT_TRUE(out);
        fputs(fText.c_str(), out);
        // Closed before xmllint is started, so that no part of the reply is still in the buffer.
        fclose(out);
        command += " '" + file + "'";
    }
    // xmllint names every element or attribute the DTD does not allow.
    command += " 2>&1";
    std::string report;
    FILE* lint = popen(command.c_str(), "r");
    ASSERT_TRUE(lint);
    char buffer[4096];
    // Reads until fread gives 0, so the report is whole before pclose waits for the process and
    // returns its status.
    for (size_t count; (count = fread(buffer, 1, sizeof buffer, lint)) > 0;)
        report.append(buffer, count);
    // An EXPECT lets the test go on to remove its directory even when a reply is not valid. The
    // report has to be empty as well, so a mere warning fails too.
    EXPECT_EQ(pclose(lint), 0) << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(std::system(("rm -rf '" + directory + "'").c_str()), 0);
}
