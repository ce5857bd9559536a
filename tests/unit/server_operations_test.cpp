// The intrinsic operations on a small made-up inventory: matching of instance names, property
// filters, association walks, and the error answers.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <pugixml.hpp>

#include "cim_operations.h"

using namespace NZORVYN20;

namespace {

TCIMReference Path(const std::string& className, const TCIMKeyMap& keys) {
    return TCIMReference(boost::shared_ptr<ICIMNamespace>(), className, keys);
}

TCIMReference Drive(const std::string& id) {
    return Path("ZORSG_LSIDiskDrive", {{"SystemCreationClassName", TCIMValue("ZOR")},
                                       {"SystemName", TCIMValue("LOCALHOST")},
                                       {"CreationClassName", TCIMValue("ZORSG_LSIDiskDrive")},
                                       {"DeviceID", TCIMValue(id)}});
}

TCIMReference Firmware(const std::string& version) {
    return Path("ZORSG_LSIDiskFirmwareElement",
                {{"Name", TCIMValue("disk fw")},
                 {"Version", TCIMValue(version)},
                 {"SoftwareElementState", TCIMValue(static_cast<unsigned short>(3))},
                 {"SoftwareElementID", TCIMValue("fw1")},
                 {"TargetOperatingSystem", TCIMValue(static_cast<unsigned short>(58))}});
}

TServedInstance Instance(const TCIMReference& path,
                         std::vector<std::pair<std::string, TCIMValue> > extra = {}) {
    TServedInstance instance;
    instance.className = path.GetClassName();
    instance.path = path;
    for (const auto& key : path.GetKeys()) instance.properties.push_back(key);
    for (const auto& property : extra) instance.properties.push_back(property);
    return instance;
}

TServedInstance Link(const TCIMReference& firmware, const TCIMReference& drive) {
    const TCIMReference path = Path("ZORSG_LSIDiskFirmware", {{"Antecedent", TCIMValue(firmware)},
                                                              {"Dependent", TCIMValue(drive)}});
    return Instance(path);
}

class ServerOperations : public ::testing::Test {
  protected:
    ServerOperations() : fSchema(TCIMSchema::LoadFile(LSI_SCHEMA_PATH)) {
        TGroupInventory scsi;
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
        ide.failures["ZORSG_LSIIDEBIOSElement"] = "status 2: the plug-in threw";
        fIde = boost::make_shared<TGroupInventory>(ide);
    }

    // The answer's document, and the IRETURNVALUE or ERROR it holds.
    pugi::xml_node Answer(const std::string& method, const std::string& parameters,
                          const std::string& nameSpace = "root/cimv2") {
        std::string namespaces;
        for (size_t start = 0;;) {
            const size_t slash = nameSpace.find('/', start);
            namespaces += "<NAMESPACE NAME=\"" + nameSpace.substr(start, slash - start) + "\"/>";
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        fText = AnswerCimRequest(
            "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"9\" "
            "PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL NAME=\"" +
                method + "\"><LOCALNAMESPACEPATH>" + namespaces + "</LOCALNAMESPACEPATH>" +
                parameters + "</IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>",
            TOperationContext{&fSchema,
                              [this](EInventoryGroup group) {
                                  fFetched.push_back(group);
                                  return group == eGroupScsiSas ? fScsi : fIde;
                              },
                              "here:5988"});
        EXPECT_EQ(fText.compare(0, 5, "<?xml"), 0);
        EXPECT_TRUE(fDocument.load_string(fText.c_str())) << fText;
        const pugi::xml_node response =
            fDocument.child("CIM").child("MESSAGE").child("SIMPLERSP").child("IMETHODRESPONSE");
        EXPECT_EQ(std::string(response.attribute("NAME").value()), method);
        return response.child("ERROR") ? response.child("ERROR") : response.child("IRETURNVALUE");
    }
    static int ErrorCode(const pugi::xml_node& node) {
        return std::string(node.name()) == "ERROR" ? node.attribute("CODE").as_int() : 0;
    }
    static size_t Count(const pugi::xml_node& node, const char* child) {
        size_t count = 0;
        for (pugi::xml_node found = node.child(child); found; found = found.next_sibling(child))
            ++count;
        return count;
    }

    TCIMSchema fSchema;
    TGroupInventoryPtr fScsi, fIde;
    std::vector<EInventoryGroup> fFetched;
    std::string fText;
    pugi::xml_document fDocument;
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
    return "<INSTANCENAME CLASSNAME=\"" + className + "\">" + Key("deviceid", id) +
           Key("SystemName", "LOCALHOST") + Key("CREATIONCLASSNAME", "ZORSG_LSIDiskDrive") +
           Key("SystemCreationClassName", "ZOR") + "</INSTANCENAME>";
}

std::string FirmwareName(const std::string& version, const std::string& state) {
    return "<INSTANCENAME CLASSNAME=\"ZORSG_LSIDiskFirmwareElement\">" +
           Key("TargetOperatingSystem", "58", "numeric") + Key("Name", "disk fw") +
           Key("SoftwareElementState", state, "numeric") + Key("Version", version) +
           Key("SoftwareElementID", "fw1") + "</INSTANCENAME>";
}

std::string Reference(const std::string& name) {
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
            EXPECT_EQ(ErrorCode(result), 6) << c.name << "\n" << fText;
        }
    }
    // SCSI and SAS classes never wait for a MegaIDE collection.
    for (EInventoryGroup group : fFetched) EXPECT_EQ(group, eGroupScsiSas);
}

TEST_F(ServerOperations, InstancesCarryTypedValuesAndHonourPropertyFilters) {
    pugi::xml_node result =
        Answer("GetInstance", Parameter("InstanceName", DriveName("ZORSG_LSIDiskDrive", "D1")));
    const pugi::xml_node instance = result.child("INSTANCE");
    EXPECT_STREQ(instance.attribute("CLASSNAME").value(), "ZORSG_LSIDiskDrive");
    const pugi::xml_node bus = instance.find_child_by_attribute("PROPERTY", "NAME", "Bus");
    EXPECT_STREQ(bus.attribute("TYPE").value(), "uint32");
    EXPECT_STREQ(bus.child_value("VALUE"), "0");
    EXPECT_STREQ(
        instance.find_child_by_attribute("PROPERTY", "NAME", "ModelNumber").child_value("VALUE"),
        "M & <1>");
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
    EXPECT_EQ(Count(result, "VALUE.NAMEDINSTANCE"), 2u) << fText;
    for (pugi::xml_node named = result.child("VALUE.NAMEDINSTANCE"); named;
         named = named.next_sibling()) {
        EXPECT_EQ(Count(named.child("INSTANCENAME"), "KEYBINDING"), 4u);
        EXPECT_EQ(Count(named.child("INSTANCE"), "PROPERTY"), 2u);
    }
    result = Answer("EnumerateInstances", ClassName("CIM_LogicalDevice") +
                                              Parameter("DeepInheritance", "<VALUE>FALSE</VALUE>"));
    EXPECT_EQ(Count(result.child("VALUE.NAMEDINSTANCE").child("INSTANCE"), "PROPERTY"), 4u);
    EXPECT_EQ(Count(result.child("VALUE.NAMEDINSTANCE").child("INSTANCE"), "PROPERTY.ARRAY"), 0u);
}

TEST_F(ServerOperations, ClassesWithoutKeysAreListedButNotFoundByName) {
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
    EXPECT_STREQ(state.child("KEYVALUE").attribute("VALUETYPE").value(), "numeric");
    EXPECT_STREQ(state.child("KEYVALUE").attribute("TYPE").value(), "uint16");
    // An association's references are PROPERTY.REFERENCE with the declared class.
    const pugi::xml_node link =
        Answer("References", drive).child("VALUE.OBJECTWITHPATH").child("INSTANCE");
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
    EXPECT_EQ(Count(result, "CLASSNAME"), 4u) << fText;  // the roots
    result = Answer("EnumerateClassNames", ClassName("CIM_LogicalDevice") +
                                               Parameter("DeepInheritance", "<VALUE>TRUE</VALUE>"));
    EXPECT_EQ(Count(result, "CLASSNAME"), 6u) << fText;
    result = Answer("EnumerateClasses", ClassName("CIM_Dependency"));
    EXPECT_EQ(Count(result, "CLASS"), 9u);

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
    EXPECT_STREQ(antecedent.attribute("CLASSORIGIN").value(), "ZORSG_LSIDiskFirmware");
    EXPECT_TRUE(antecedent.find_child_by_attribute("QUALIFIER", "NAME", "Key"));

    result = Answer("GetClass", ClassName("ZORSG_LSIDiskDrive"));  // LocalOnly by default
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
    for (const auto& c : cases) {
        const pugi::xml_node result = Answer(c.method, c.parameters, c.nameSpace);
        EXPECT_EQ(ErrorCode(result), c.code) << c.method << c.parameters << "\n" << fText;
        EXPECT_STRNE(result.attribute("DESCRIPTION").value(), "");
    }
    EXPECT_NE(fText.find("the plug-in threw"), std::string::npos) << fText;

    // A malformed body is answered too; an empty result is not self-closed.
    const std::string malformed =
        AnswerCimRequest("<CIM><MESSAGE", TOperationContext{&fSchema, {}, "h"});
    EXPECT_NE(malformed.find("<ERROR CODE=\"4\""), std::string::npos) << malformed;
    Answer("EnumerateInstances", ClassName("ZORSG_LSILogicalDisk"));
    EXPECT_NE(fText.find("<IRETURNVALUE></IRETURNVALUE>"), std::string::npos) << fText;
}
