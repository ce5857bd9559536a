/*
 * Builds a fixed set of CIM instances that describe the server itself, from the identity it is
 * given and from constants. The entry point runs one builder twice, once per name of the interop
 * namespace, and the two results differ only where that name appears. The builder appends an
 * instance, copies its path from the back of the vector, and later uses the copied paths as the
 * ends of associations. Small helpers wrap numbers, strings and references as CIM values, so each
 * instance reads as a table.
 */
#include "interop_inventory.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "cim_operations.h"

using namespace NZORVYN20;

// The header's extern declarations give these two constants external linkage; a const at namespace
// scope would otherwise be private to this source.
const char* const kInteropNamespace = "root/interop";
const char* const kInteropAlias = "interop";

namespace {

// A vector keeps the properties in the order they are written in the tables below.
typedef std::vector<std::pair<std::string, TCIMValue> > TProperties;

// Key values appear twice in the result: in the path, and at the front of the property list.
// Nothing here removes duplicates, so others must not repeat the name of a key.
TServedInstance Instance(const std::string& className, const TCIMKeyMap& keys,
                         const TProperties& others) {
    TServedInstance instance;
    instance.className = className;
    instance.path = TCIMReference(boost::shared_ptr<ICIMNamespace>(), className, keys);
    for (const std::pair<const std::string, TCIMValue>& key : keys)
        instance.properties.push_back(key);
    instance.properties.insert(instance.properties.end(), others.begin(), others.end());
    return instance;
}

// The element type is passed explicitly rather than left to the elements, of which an empty list
// has none.
TCIMValue Numbers(const std::vector<unsigned short>& numbers) {
    std::vector<TCIMValue> values;
    for (unsigned short number : numbers) values.push_back(TCIMValue(number));
    return TCIMValue(TCIMValue::TCIMType(eCIMTypeUInt16), static_cast<unsigned>(values.size()),
                     values);
}

TCIMValue Texts(const std::vector<std::string>& texts) {
    std::vector<TCIMValue> values;
    for (const std::string& text : texts) values.push_back(TCIMValue(text));
    return TCIMValue(TCIMValue::TCIMType(eCIMTypeString), static_cast<unsigned>(values.size()),
                     values);
}

// Both ends are passed as keys, so together they form the path that tells two associations of one
// class apart.
TServedInstance Association(const std::string& className, const std::string& first,
                            const TCIMReference& from, const std::string& second,
                            const TCIMReference& to) {
    return Instance(className, {{first, TCIMValue(from)}, {second, TCIMValue(to)}}, {});
}

// "1.0" as "1.0.0": clients read the version from "Version X.Y.Z" in the description.
std::string ThreePartVersion(const std::string& version) {
    // Text with anything but digits and dots, or with a dot at either end, is returned unchanged:
    // "1.0-rc" stays "1.0-rc". The empty test comes first because front and back need at least one
    // character.
    if (version.empty() || version.find_first_not_of("0123456789.") != std::string::npos ||
        version.front() == '.' || version.back() == '.')
        return version;
    std::string padded = version;
    for (size_t parts = 1 + static_cast<size_t>(std::count(version.begin(), version.end(), '.'));
         parts < 3; ++parts)
        padded += ".0";
    return padded;
}

// The instances with the interop namespace named interopName.
TGroupInventoryPtr Inventory(const TInteropIdentity& identity, const char* interopName) {
    // SystemName is a key of the manager, the mechanism and the namespaces, so an empty host name
    // is replaced to keep that key filled.
    const std::string system = identity.systemName.empty() ? "localhost" : identity.systemName;
    const TCIMKeyMap systemKeys = {{"SystemCreationClassName", TCIMValue("CIM_ComputerSystem")},
                                   {"SystemName", TCIMValue(system)}};
    boost::shared_ptr<TGroupInventory> inventory = boost::make_shared<TGroupInventory>();
    std::vector<TServedInstance>& instances = inventory->instances;

    // Starts from a copy, so the keys added here do not reach the mechanism and the namespaces,
    // which start from systemKeys too.
    TCIMKeyMap managerKeys = systemKeys;
    managerKeys["CreationClassName"] = TCIMValue("CIM_ObjectManager");
    managerKeys["Name"] = TCIMValue("inventory-host");
    instances.push_back(Instance(
        "CIM_ObjectManager", managerKeys,
        {{"ElementName", TCIMValue("inventory-host")},
         {"Caption", TCIMValue("The read-only CIM-XML server of the LSI controller inventory")},
         {"Description",
          TCIMValue("inventory-host Version " + ThreePartVersion(identity.version))}}));
    // Copied, not held by reference: a later push_back may reallocate the vector and leave a
    // reference dangling.
    const TCIMReference manager = instances.back().path;

    TCIMKeyMap mechanismKeys = systemKeys;
    mechanismKeys["CreationClassName"] = TCIMValue("CIM_ObjectManagerCommunicationMechanism");
    mechanismKeys["Name"] = TCIMValue("inventory-host CIM-XML");
    // The numbers and their descriptions are parallel arrays and must change together: 2 goes with
    // "Basic Read", 6 with "Association Traversal" and 8 with "Qualifier Declaration". The
    // authentication pair tests the same flag twice for that reason. Its cast is needed because
    // the conditional is a non-constant int, which a braced list of unsigned short would reject as
    // narrowing.
    instances.push_back(Instance(
        "CIM_ObjectManagerCommunicationMechanism", mechanismKeys,
        {{"ElementName", TCIMValue("CIM-XML")},
         {"CommunicationMechanism", TCIMValue(static_cast<unsigned short>(2))},  // CIM-XML
         {"FunctionalProfilesSupported", Numbers({2, 6, 8})},
         {"FunctionalProfileDescriptions",
          Texts({"Basic Read", "Association Traversal", "Qualifier Declaration"})},
         {"AuthenticationMechanismsSupported",
          Numbers({static_cast<unsigned short>(identity.basicAuth ? 3 : 2)})},
         {"AuthenticationMechanismDescriptions", Texts({identity.basicAuth ? "Basic" : "None"})},
         {"Version", TCIMValue("1.0")}}));
    const TCIMReference mechanism = instances.back().path;

    std::vector<TCIMReference> namespaces;
    // The keys differ only in Name. In the alias set the second name is "interop", and
    // "root/interop" does not occur there.
    for (const char* name : {kServedNamespace, interopName}) {
        TCIMKeyMap keys = systemKeys;
        keys["ObjectManagerCreationClassName"] = TCIMValue("CIM_ObjectManager");
        keys["ObjectManagerName"] = TCIMValue("inventory-host");
        keys["CreationClassName"] = TCIMValue("CIM_Namespace");
        keys["Name"] = TCIMValue(name);
        instances.push_back(Instance("CIM_Namespace", keys, {{"ElementName", TCIMValue(name)}}));
        namespaces.push_back(instances.back().path);
    }

    // InstanceID is the only key, so the profile's path does not depend on the host name.
    instances.push_back(
        Instance("CIM_RegisteredProfile",
                 {{"InstanceID", TCIMValue("inventory-host:DMTF+Profile Registration+1.0.0")}},
                 {{"ElementName", TCIMValue("Profile Registration")},
                  {"RegisteredOrganization", TCIMValue(static_cast<unsigned short>(2))},  // DMTF
                  {"RegisteredName", TCIMValue("Profile Registration")},
                  {"RegisteredVersion", TCIMValue("1.0.0")},
                  {"AdvertiseTypes", Numbers({2})},  // not advertised
                  {"AdvertiseTypeDescriptions", Texts({"Not Advertised"})}}));
    const TCIMReference profile = instances.back().path;

    // Associations come last because they need the finished paths of both ends. One is made per
    // namespace, so two here.
    for (const TCIMReference& name : namespaces)
        instances.push_back(
            Association("CIM_NamespaceInManager", "Antecedent", manager, "Dependent", name));
    instances.push_back(
        Association("CIM_CommMechanismForManager", "Antecedent", manager, "Dependent", mechanism));
    instances.push_back(Association("CIM_ElementConformsToProfile", "ConformantStandard", profile,
                                    "ManagedElement", manager));
    return inventory;
}

}  // namespace

// The two sets are built separately and share no instance. The result is returned as a pointer to
// const, so holders cannot replace either set through it.
TInteropInventoryPtr MakeInteropInventory(const TInteropIdentity& identity) {
    std::shared_ptr<TInteropInventory> inventory = std::make_shared<TInteropInventory>();
    inventory->rooted = Inventory(identity, kInteropNamespace);
    inventory->alias = Inventory(identity, kInteropAlias);
    return inventory;
}
